// Standard controls: labels, edits, memos, buttons, check boxes, radio
// buttons and groups, group boxes, panels, combo boxes, list boxes, check
// list boxes, images and timers.
//
// Each kind is one small class over its Windows control (see Forms.h for the
// common design and the event rules). Buttons, group boxes and panels draw
// themselves so that they follow the active style.
#pragma once
#include "platform/forms/Forms.h"
#include "platform/rtl/StringList.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// State of an owner-drawn item.
enum TOwnerDrawStateItem { odSelected, odDisabled, odFocused, odComboBoxEdit };
using TOwnerDrawState = TFlags<TOwnerDrawStateItem>;
TOwnerDrawState FlagSetOf(TOwnerDrawStateItem);
using TDrawItemEvent = std::function<void(TObject* Sender, int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TObject* Sender, int Index, int& Height)>;

// ---- labels ----

class TLabel : public TControl {
 public:
  explicit TLabel(TControl* AParent);
  TLabel(TComponent* AOwner, TControl* AParent);
  void SetCaption(const std::wstring& Value) override;
  void TranslateTexts(const TTranslate& Tr) override;
  // AutoSize: the label takes the size of its text (not when WordWrap).
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  void SetAlignment(TAlignment Value);
  // Alt + the "&" letter focuses this control.
  TControl* FocusControl = nullptr;
  bool AcceptMnemonic() override;
  TColor PaintColor() const override;
  void ScaleBy(int M, int D) override;

 protected:
  void AdjustSize();
  // The size of Text in the label's font (an empty text: no width, a line's height).
  TSize TextSize(const std::wstring& Text) const;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void DoCreate();

 private:
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FMade = false;  // the window is made and sized
};
// Static text is a label that can take the focus.
using TStaticText = TLabel;

// ---- edits ----

class TEdit : public TControl {
 public:
  explicit TEdit(TControl* AParent);
  void SetCaption(const std::wstring& Value) override;
  bool TranslatesCaption() const override { return false; }
  void TranslateTexts(const TTranslate& Tr) override;

  bool ReadOnly() const { return (WindowStyle() & ES_READONLY) != 0; }
  void SetReadOnly(bool Value);
  wchar_t PasswordChar() const;
  void SetPasswordChar(wchar_t Value);
  void SetMaxLength(int Value);
  const std::wstring& TextHint() const { return FTextHint; }
  void SetTextHint(const std::wstring& Value);
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int Value);
  void SetSelLength(int Value);
  std::wstring SelText() const;
  void SetSelText(const std::wstring& Value);
  void SelectAll();
  bool Modified() const;
  void SetModified(bool Value);
  bool AutoSelect = true;

  TNotifyEvent OnChange;

 protected:
  TEdit(TControl* AParent, DWORD Style);
  void CNCommand(WORD Code) override;
  void DoEnter() override;
  TStyleColor DefaultColorElement() const override { return scEdit; }
  TStyleFont DefaultFontElement() const override { return sfEditBoxTextNormal; }
  HBRUSH CtlColor(HDC DC) override;
  virtual void Change();

 private:
  std::wstring FTextHint;
  bool FSettingText = false;
};

// An edit with a label above it.
class TLabeledEdit : public TEdit {
 public:
  explicit TLabeledEdit(TControl* AParent);
  TLabel* EditLabel() const { return FLabel; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool Value) override;
  void SetEnabled(bool Value) override;
  // Distance between the label's bottom and the edit.
  int LabelSpacing = 3;
  void PlaceLabel();

 private:
  TLabel* FLabel;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TEdit {
 public:
  explicit TMemo(TControl* AParent);
  void SetCaption(const std::wstring& Value) override;
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);

  int LineCount() const;
  std::wstring Line(int Index) const;
  TStringList Lines() const;
  void SetLines(const TStringList& Value);
  // Appends a line (CR LF before it when the memo is not empty).
  void AddLine(const std::wstring& S);
  void Clear() { SetCaption(L""); }
  // Line of the caret (0-based) and the first visible line.
  int CaretLine() const;
  int FirstVisibleLine() const;
  void ScrollToEnd();
  bool WantsKey(WORD Key) const override;
  bool WantReturns = true;

 private:
  void Rebuild();
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
};

// ---- buttons ----

class TButton : public TControl {
 public:
  explicit TButton(TControl* AParent);
  void Click() override;
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value);
  int ModalResult = mrNone;
  // The caption breaks into lines at word ends to fit the button's width
  // (a caption without a glyph).
  bool WordWrap = false;
  bool AcceptMnemonic() override;
  // A Cancel button checks no entry.
  bool ChecksEntryOnFocus() const override { return CausesValidation && !FCancel && ModalResult != mrCancel; }

 protected:
  void CNCommand(WORD Code) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;
  // Draws the face; TBitBtn adds the glyph.
  virtual void DrawButton(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused);
  // Background, frame (thicker for the default button) and focus rectangle.
  void DrawFace(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused);
  void DrawCaption(TCanvas& Canvas, TRect R);
  TStyleColor DefaultColorElement() const override { return scButtonNormal; }
  TStyleFont DefaultFontElement() const override { return sfButtonTextNormal; }
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
};

enum TButtonLayout { blGlyphLeft, blGlyphRight };

// A button with a glyph beside its caption: a bitmap, or an image of an
// image list. The glyph is painted at the form's resolution: stretched from
// the resolution its picture is made for (PixelsPerInch of the bitmap or
// list) by the rule of PictureSize, so forms made at 96 dpi need not scale
// their glyphs, at creation or after a change of the monitor. The gap
// between glyph and caption follows the form's resolution as well.
class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TControl* AParent);
  TBitmap& Glyph() { return FGlyph; }
  void GlyphChanged() { Invalidate(); }
  TImageList* Images = nullptr;
  int ImageIndex = -1;
  TButtonLayout Layout = blGlyphLeft;
  // The size the glyph (or the image) is painted at; 0 x 0 without one.
  TSize GlyphSize() const;
  // The gap between glyph and caption at the form's resolution.
  int GlyphSpacing() const;

 protected:
  void DrawButton(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused) override;

 private:
  TBitmap FGlyph;
};

// A flat glyph button that can stay down. With a GroupIndex a user's click
// puts it down and the other buttons of its group (same parent, same
// GroupIndex) up; with AllowAllUp a click on the button that is down puts it
// up, so a group of one is a toggle. Click() itself, as in the class
// library, leaves Down alone.
class TSpeedButton : public TBitBtn {
 public:
  explicit TSpeedButton(TControl* AParent);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool Flat = true;
  int GroupIndex = 0;
  bool AllowAllUp = false;

 protected:
  void CNCommand(WORD Code) override;
  void DrawButton(TCanvas& Canvas, const TRect& R, bool Pressed, bool Focused) override;

 private:
  bool FDown = false;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TControl* AParent);
  bool Checked() const { return State() == cbChecked; }
  // Fires OnClick when the state changes.
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const;
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  bool AcceptMnemonic() override;
  TColor PaintColor() const override;

 protected:
  void CNCommand(WORD Code) override;
  // Paints itself while disabled (a flat caption in the disabled text colour).
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  bool FAllowGrayed = false;
};

class TRadioButton : public TControl {
 public:
  explicit TRadioButton(TControl* AParent);
  bool Checked() const;
  // Checking unchecks the other radio buttons of the parent; fires OnClick
  // when the button becomes checked.
  void SetChecked(bool Value);
  bool AcceptMnemonic() override;
  TColor PaintColor() const override;

 protected:
  void CNCommand(WORD Code) override;
  // Paints itself while disabled, as TCheckBox.
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
};

// ---- containers ----

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TCustomContainer {
 public:
  explicit TPanel(TControl* AParent);
  void SetCaption(const std::wstring& Value) override;
  TBevelCut BevelOuter = bvRaised;
  TAlignment Alignment = taCenter;
  bool ShowCaption = true;

 protected:
  void Paint(TCanvas& Canvas) override;
  TStyleColor DefaultColorElement() const override { return scPanel; }
  TStyleFont DefaultFontElement() const override { return sfPanelTextNormal; }
};

class TGroupBox : public TCustomContainer {
 public:
  explicit TGroupBox(TControl* AParent);
  void SetCaption(const std::wstring& Value) override;

 protected:
  void Paint(TCanvas& Canvas) override;
  // Height of the caption band at the top.
  int CaptionHeight() const;
};

// A group box with a column layout of radio buttons, one per item.
class TRadioGroup : public TGroupBox {
 public:
  explicit TRadioGroup(TControl* AParent);
  int Count() const { return static_cast<int>(FButtons.size()); }
  void SetItems(const std::vector<std::wstring>& Items);
  void AddItem(const std::wstring& Item);
  std::wstring Item(int Index) const;
  TRadioButton* Button(int Index) const { return FButtons.at(Index); }
  int ItemIndex() const;
  // Fires OnClick when the index changes.
  void SetItemIndex(int Value);
  int Columns() const { return FColumns; }
  void SetColumns(int Value);
  void TranslateTexts(const TTranslate& Tr) override;
  // The buttons are placed by the group: scaled once, from its new size.
  void ScaleBy(int M, int D) override;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  void Arrange();
  void ButtonClick();
  std::vector<TRadioButton*> FButtons;
  int FColumns = 1;
  int FIndex = -1;
};

// ---- lists ----

// The items of a combo box or list box (texts with untyped objects).
class TControlItems {
 public:
  explicit TControlItems(class TCustomListControl& Owner) : FOwner(Owner) {}
  int Count() const;
  std::wstring Strings(int Index) const;
  std::wstring operator[](int Index) const { return Strings(Index); }
  void SetStrings(int Index, const std::wstring& S);
  void* Objects(int Index) const;
  void SetObjects(int Index, void* Obj);
  int Add(const std::wstring& S) { return AddObject(S, nullptr); }
  int AddObject(const std::wstring& S, void* Obj);
  void Insert(int Index, const std::wstring& S) { InsertObject(Index, S, nullptr); }
  void InsertObject(int Index, const std::wstring& S, void* Obj);
  void Delete(int Index);
  void Clear();
  // First item equal to S (ignoring case), -1 when none.
  int IndexOf(const std::wstring& S) const;
  void Assign(const TStringList& Source);
  void Assign(const std::vector<std::wstring>& Source);
  TStringList ToStringList() const;
  void BeginUpdate();
  void EndUpdate();

 private:
  TCustomListControl& FOwner;
};

// What combo boxes and list boxes share.
class TCustomListControl : public TControl {
 public:
  explicit TCustomListControl(TControl* AParent) : TControl(AParent), Items(*this) {}
  TControlItems Items;
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int Value) = 0;
  int ItemHeight() const;
  void SetItemHeight(int Value);
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  void TranslateTexts(const TTranslate& Tr) override;
  bool TranslatesCaption() const override { return false; }

  // Message numbers of the kind (LB_ or CB_).
  struct TMessages {
    UINT AddString, InsertString, DeleteString, ResetContent, GetCount, GetText, GetTextLen,
        GetItemData, SetItemData, FindStringExact, GetItemHeight, SetItemHeight;
    LRESULT ErrValue;
  };
  virtual const TMessages& Msgs() const = 0;
  // Bookkeeping of kinds that keep data per item.
  virtual void ItemInserted(int Index) {}
  virtual void ItemDeleted(int Index) {}
  virtual void ItemsCleared() {}

 protected:
  void CNDrawItem(DRAWITEMSTRUCT& D) override;
  void CNMeasureItem(MEASUREITEMSTRUCT& M) override;
  // Default drawing of an owner-drawn item.
  virtual void DrawItem(int Index, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State);
  TStyleColor DefaultColorElement() const override { return scEdit; }
  TStyleFont DefaultFontElement() const override { return sfListItemTextNormal; }
  int FItemHeight = 0;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TCustomListControl {
 public:
  explicit TComboBox(TControl* AParent, TComboBoxStyle AStyle = csDropDown);
  TComboBoxStyle Style() const { return FStyle; }
  // Recreates the window; items, index and text stay.
  void SetStyle(TComboBoxStyle Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  int ItemIndex() const override;
  void SetItemIndex(int Value) override;
  void SetCaption(const std::wstring& Value) override;
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  const TMessages& Msgs() const override;
  bool WantsKey(WORD Key) const override;
  // Typing at the end of the text of an editable combo box completes it
  // with the first item that begins with what was typed (ignoring case);
  // the completed part is selected, so the next key replaces it. Off
  // unless a form turns it on.
  bool AutoComplete = false;
  bool KeyPress(wchar_t& Key) override;
  // Whether the closed box shows the chosen item as it is (a kind that
  // shows a summary of its own says no).
  virtual bool ShowsChosenItem() const { return true; }

  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;

 protected:
  void CNCommand(WORD Code) override;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  DWORD StyleBits(TComboBoxStyle S) const;

 private:
  TComboBoxStyle FStyle;
  int FDropDownCount = 8;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

class TListBox : public TCustomListControl {
 public:
  explicit TListBox(TControl* AParent, TListBoxStyle AStyle = lbStandard, bool AMultiSelect = false);
  int ItemIndex() const override;
  void SetItemIndex(int Value) override;
  bool MultiSelect() const { return FMultiSelect; }
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  int TopIndex() const;
  void SetTopIndex(int Value);
  // Item at a client point, -1 when none.
  int ItemAtPos(TPoint P) const;
  TRect ItemRect(int Index) const;
  void SetSorted(bool Value);
  // Width in pixels that the horizontal scroll bar scrolls over; a bar
  // shows while it exceeds the list's width (0: none).
  int ScrollWidth() const;
  void SetScrollWidth(int Value);
  const TMessages& Msgs() const override;
  void Clear() { Items.Clear(); }
  // Extended selection (Shift and Ctrl); the window is made again, with its
  // items and their selection.
  void SetMultiSelect(bool Value);
  // Above 1 the items flow into columns of the client width / Columns,
  // scrolled sideways; 0 and 1 give the plain list (the window is made again).
  int Columns() const { return FColumns; }
  void SetColumns(int Value);

 protected:
  TListBox(TControl* AParent, DWORD ExtraStyle, bool AMultiSelect);
  void CNCommand(WORD Code) override;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;

 private:
  void Rebuild();
  void UpdateColumnWidth();
  bool FMultiSelect;
  int FColumns = 0;
};

// A list box whose items carry a check box (two or three states).
class TCheckListBox : public TListBox {
 public:
  explicit TCheckListBox(TControl* AParent, bool VariableHeight = false);
  bool Checked(int Index) const { return State(Index) == cbChecked; }
  void SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State(int Index) const;
  void SetState(int Index, TCheckBoxState Value);
  bool AllowGrayed = false;
  // A user's toggle (mouse on the box, or Space).
  TNotifyEvent OnClickCheck;
  void ItemInserted(int Index) override;
  void ItemDeleted(int Index) override;
  void ItemsCleared() override;
  // Width of the check box column.
  int CheckWidth() const;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;
  void Toggle(int Index);

 private:
  std::vector<TCheckBoxState> FStates;
};

// ---- images and timers ----

class TImage : public TCustomContainer {
 public:
  explicit TImage(TControl* AParent);
  TBitmap& Picture() { return FPicture; }
  void PictureChanged() { Invalidate(); }
  bool Stretch = false;
  bool Center = false;
  TColor PaintColor() const override;

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  TBitmap FPicture;
};

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned Value);
  TNotifyEvent OnTimer;

 private:
  void Update();
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
  bool FEnabled = true;
  unsigned FInterval = 1000;
  UINT_PTR FId = 0;
};
