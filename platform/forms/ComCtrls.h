// Common controls: list view, tree view, page control with tab sheets,
// status bar, progress bar, up-down and date-time picker.
//
// Items of list and tree views are objects owned by the view (TListItem,
// TTreeNode); the window's items point back at them, so sorting and
// selection work on the objects.
#pragma once
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/DateTime.h"

// ---- list view ----

class TListView;

class TListItem {
 public:
  TListItem(TListView& Owner) : FOwner(Owner) {}
  int Index() const;
  std::wstring Caption() const { return FCaption; }
  void SetCaption(const std::wstring& Value);
  int SubItemCount() const { return static_cast<int>(FSubItems.size()); }
  // Sub-item I (0 = the second column); empty when missing.
  std::wstring SubItem(int I) const;
  void SetSubItem(int I, const std::wstring& Value);
  void AddSubItem(const std::wstring& Value) { SetSubItem(SubItemCount(), Value); }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool Selected() const;
  void SetSelected(bool Value);
  void* Data = nullptr;
  // An object per sub-item, for callers that keep one (no ownership).
  std::vector<intptr_t> SubItemObjects;
  TRect DisplayRect() const;
  void MakeVisible();

 private:
  TListView& FOwner;
  std::wstring FCaption;
  std::vector<std::wstring> FSubItems;
  int FImageIndex = -1;
  mutable int FIndexHint = -1;
  friend class TListView;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// A list view of items (TListItem), or with AOwnerData a virtual one: the
// window holds only the number of rows (SetVirtualCount) and asks CellText
// for each cell it shows, so a list of any length fills at once.
class TListView : public TControl {
 public:
  explicit TListView(TControl* AParent, TViewStyle AStyle = vsReport, bool AOwnerDraw = false,
                     bool AOwnerData = false);
  ~TListView() override;
  bool OwnerData() const { return FOwnerData; }
  // The rows of a virtual list (selection cleared).
  void SetVirtualCount(int Count);
  // The text of a cell (column 0: the caption); a virtual list overrides it.
  virtual std::wstring CellText(int Index, int Column) const;

  int AddColumn(const std::wstring& Caption, int Width);
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  std::wstring ColumnCaption(int I) const { return FColumns.at(I); }
  int ColumnWidth(int I) const;
  void SetColumnWidth(int I, int Width);
  // Image of a column header (-1: none), from SmallImages.
  void SetColumnImage(int I, int ImageIndex);

  TListItem* AddItem(const std::wstring& Caption);
  TListItem* InsertItem(int Index, const std::wstring& Caption);
  int ItemCount() const;
  TListItem* Item(int Index) const;
  void DeleteItem(int Index);
  void Clear();
  int ItemIndex() const;
  void SetItemIndex(int Value);
  TListItem* Selected() const;
  int SelCount() const;
  TListItem* ItemAt(TPoint P) const;
  void BeginUpdate() { Perform(WM_SETREDRAW, FALSE); }
  void EndUpdate();

  void SetRowSelect(bool Value);
  void SetGridLines(bool Value);
  void SetMultiSelect(bool Value);
  void SetHideSelection(bool Value);
  // The small images (of rows and column headers) are shown at the form's
  // resolution by the rule of PictureSize: a list made for 96 dpi is shown
  // from a stretched copy at 144 dpi, and from itself again back at 96.
  void SetSmallImages(TImageList* Value);
  void SetStateImages(TImageList* Value);
  TImageList* SmallImages() const { return FSmallImages; }
  // The list the window shows the small images from (nullptr: none).
  const TImageList* ShownSmallImages() const;

  // Sorts by OnCompare (else by caption, ignoring case).
  void AlphaSort();
  std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int& Compare)> OnCompare;
  std::function<void(TObject* Sender, int Column)> OnColumnClick;
  std::function<void(TObject* Sender, TListItem* Item, bool Selected)> OnSelectItem;
  std::function<void(TObject* Sender, TListItem* Item, TCanvas& Canvas, const TRect& Rect, TOwnerDrawState State)> OnDrawItem;

  void StyleChanged() override;
  void TranslateTexts(const TTranslate& Tr) override;
  bool TranslatesCaption() const override { return false; }

 protected:
  LRESULT CNNotify(NMHDR& N, bool& Handled) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;
  void CNMeasureItem(MEASUREITEMSTRUCT& M) override;
  void ChangeScale(int M, int D) override;
  TStyleColor DefaultColorElement() const override { return scListView; }
  TStyleFont DefaultFontElement() const override { return sfListItemTextNormal; }

 private:
  void SetExStyle(DWORD Bit, bool On);
  void UpdateRow(TListItem* Item, int Column);
  // The header and the grid lines in the style's colours.
  void RestyleHeader();
  void DrawGridLines(HDC DC) const;
  // Gives the window (and its header) the small images at FPixelsPerInch,
  // unless they are shown so already.
  void ShowSmallImages();
  bool FOwnerData = false;
  bool FGridLines = false;
  std::vector<std::unique_ptr<TListItem>> FItems;
  std::vector<std::wstring> FColumns;
  TImageList* FSmallImages = nullptr;
  std::unique_ptr<TImageList> FScaledSmallImages;  // the stretched copy, when one is shown
  unsigned FShownVersion = 0;
  int FPixelsPerInch = 96;  // followed through ChangeScale
  friend class TListItem;
};

// ---- tree view ----

class TTreeView;

class TTreeNode {
 public:
  TTreeNode(TTreeView& Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}
  std::wstring Text() const { return FText; }
  void SetText(const std::wstring& Value);
  TTreeNode* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TTreeNode* Item(int I) const { return FChildren.at(I).get(); }
  int Index() const;
  int Level() const { return FParent ? FParent->Level() + 1 : 0; }
  HTREEITEM ItemId() const { return FItem; }
  bool Expanded() const;
  void Expand(bool Recurse = false);
  void Collapse();
  // Shows an expand button even without children (filled on expanding).
  void SetHasChildren(bool Value);
  bool Selected() const;
  void DeleteChildren();
  // The rectangle of the node's text in the tree's client area.
  TRect DisplayRect() const;
  void* Data = nullptr;

 private:
  TTreeView& FOwner;
  TTreeNode* FParent;
  std::wstring FText;
  HTREEITEM FItem = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
  friend class TTreeView;
};

class TTreeView : public TControl {
 public:
  explicit TTreeView(TControl* AParent);
  ~TTreeView() override;
  // Adds a node as the last child of Parent (nullptr: a top node).
  TTreeNode* AddChild(TTreeNode* Parent, const std::wstring& Text, void* Data = nullptr);
  void Delete(TTreeNode* Node);
  void Clear();
  int TopCount() const { return static_cast<int>(FRoots.size()); }
  TTreeNode* TopItem(int I) const { return FRoots.at(I).get(); }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* Node);
  // Sorts the children of Node (nullptr: the top nodes) by text.
  void AlphaSort(TTreeNode* Node);
  void SetReadOnly(bool Value);

  // OnClick of a mouse click comes after the clicked node was selected.
  // Multi-select: Ctrl+click adds or removes a node, Shift+click takes the
  // visible nodes from the last clicked one; a plain click or a caret move
  // selects one node. Without it the selection is the caret's node.
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  int SelectionCount() const { return static_cast<int>(FSelection.size()); }
  TTreeNode* Selections(int I) const { return FSelection.at(I); }
  bool IsSelected(const TTreeNode* Node) const;
  // Selects Node, keeping the others when AddToSelection.
  void Select(TTreeNode* Node, bool AddToSelection);
  void ClearSelection();

  std::function<void(TObject* Sender, TTreeNode* Node)> OnChange;
  std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)> OnExpanding;

  void StyleChanged() override;
  bool TranslatesCaption() const override { return false; }

 protected:
  LRESULT CNNotify(NMHDR& N, bool& Handled) override;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  TStyleColor DefaultColorElement() const override { return scTreeView; }
  TStyleFont DefaultFontElement() const override { return sfListItemTextNormal; }

 private:
  TTreeNode* NodeOf(HTREEITEM Item) const;
  void Mark(TTreeNode* Node, bool Selected);
  void Forget(TTreeNode* Node);
  std::vector<std::unique_ptr<TTreeNode>> FRoots;
  std::vector<TTreeNode*> FSelection;
  TTreeNode* FAnchor = nullptr;
  bool FMultiSelect = false;
  bool FClearing = false;
  bool FFocusing = false;  // the control picks its own caret on getting the focus
  bool FInClick = false;   // a mouse click is being handled
  bool FClicked = false;   // ... and the control told of it
  friend class TTreeNode;
};

// ---- page control ----

class TPageControl;

class TTabSheet : public TCustomContainer {
 public:
  explicit TTabSheet(TPageControl* APageControl);
  void SetCaption(const std::wstring& Value) override;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  int PageIndex() const;
  TPageControl* PageControl() const { return FPageControl; }
  // Makes the sheet's controls when it first becomes the active page (or at
  // Build), not with the form: a page that is never shown costs no windows.
  // Make creates them on the sheet as a form's constructor does (96-dpi
  // units, texts untranslated; TForm::MakeLateControls), then Built fills
  // them from the form's record. The active page is built at once. Before
  // the form's AfterConstruction, Built is not called: the form fills them
  // as it fills its other controls.
  void BuildOnShow(std::function<void()> Make, std::function<void()> Built = {});
  // Whether the controls exist (a sheet without BuildOnShow always).
  bool IsBuilt() const { return !FMake; }
  void Build();

 private:
  TPageControl* FPageControl;
  bool FTabVisible = true;
  std::function<void()> FMake, FBuilt;
};

class TPageControl : public TControl {
 public:
  explicit TPageControl(TControl* AParent);
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Page(int I) const { return FPages.at(I); }
  TTabSheet* ActivePage() const { return FActive; }
  // No event fires (as in the class library).
  void SetActivePage(TTabSheet* Page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int I) { SetActivePage(I >= 0 && I < PageCount() ? FPages[I] : nullptr); }
  TNotifyEvent OnChange;
  std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;
  // Shows the page of the next visible tab (the previous one when not
  // Forward), round the ends, as a click on that tab does: OnChanging may
  // refuse, OnChange follows. The focus inside the page left goes to the
  // tab strip.
  void SelectNextPage(bool Forward);
  // Rebuilds the tab strip after a caption or visibility change.
  void UpdateTabs();
  // The pages take the tab strip's display area again once scaled.
  void ScaleBy(int M, int D) override;

 protected:
  LRESULT CNNotify(NMHDR& N, bool& Handled) override;
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;

 private:
  // Tabs and frame under a custom style, in its colours.
  void PaintStyled(HDC DC);
  void PlacePages();
  std::vector<TTabSheet*> FPages;
  std::vector<TTabSheet*> FTabs;  // sheets with a visible tab, in tab order
  TTabSheet* FActive = nullptr;
  friend class TTabSheet;
};

// ---- status bar ----

class TStatusBar : public TControl {
 public:
  explicit TStatusBar(TControl* AParent);
  int AddPanel(int Width);
  int PanelCount() const { return static_cast<int>(FTexts.size()); }
  std::wstring PanelText(int I) const { return FTexts.at(I); }
  void SetPanelText(int I, const std::wstring& Value);
  // Without panels the bar shows one text.
  void SetSimpleText(const std::wstring& Value);

 protected:
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  void CNDrawItem(DRAWITEMSTRUCT& D) override;
  void ChangeScale(int M, int D) override;

 private:
  void UpdateParts();
  std::vector<int> FWidths;
  std::vector<std::wstring> FTexts;
};

// ---- progress bar, up-down, date-time picker ----

class TProgressBar : public TControl {
 public:
  explicit TProgressBar(TControl* AParent);
  int Min() const;
  int Max() const;
  void SetRange(int AMin, int AMax);
  int Position() const;
  void SetPosition(int Value);
  void StyleChanged() override;
};

class TUpDown : public TControl {
 public:
  explicit TUpDown(TControl* AParent);
  int Min() const;
  int Max() const;
  void SetRange(int AMin, int AMax);
  int Position() const;
  void SetPosition(int Value);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value);
  // The edit that shows the position (placed right of it).
  void SetAssociate(TEdit* Edit);
  TEdit* Associate() const { return FAssociate; }
  // Before a step; AllowChange false cancels it. OnClick follows a step.
  std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;

 protected:
  LRESULT CNNotify(NMHDR& N, bool& Handled) override;
  void CNScroll(UINT Msg, WPARAM W) override;

 private:
  TEdit* FAssociate = nullptr;
  int FIncrement = 1;
};

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TControl {
 public:
  explicit TDateTimePicker(TControl* AParent, TDateTimeKind AKind = dtkDate);
  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);
  TDateTimeKind Kind() const { return FKind; }
  // Switches between a date and a time picker at run time; the value stays,
  // a custom format goes (set one for the new kind afterwards).
  void SetKind(TDateTimeKind Value);
  // A custom display format ("dd.MM.yyyy", "HH:mm"); empty: the system's.
  void SetFormat(const std::wstring& Value);
  TNotifyEvent OnChange;
  bool TranslatesCaption() const override { return false; }

 protected:
  LRESULT CNNotify(NMHDR& N, bool& Handled) override;
  // Under a custom style the picker and its up-down buttons paint in the
  // style's colours.
  LRESULT WndProc(UINT Msg, WPARAM W, LPARAM L) override;
  TStyleColor DefaultColorElement() const override { return scEdit; }
  TStyleFont DefaultFontElement() const override { return sfEditBoxTextNormal; }

 private:
  void RestyleChildren();
  // Gives the dropped-down calendar the colours of the style.
  void StyleCalendar();
  TDateTimeKind FKind;
};
