// Menus (main and popup, with owner-drawn items) and the notification-area
// icon.
//
// A menu is a tree of TMenuItem objects; the Windows menu is built from the
// tree when it is shown (popup menus) or whenever the tree changes (a form's
// main menu). Every item has a command ID of its own, so a command finds its
// item wherever the menu was shown.
#pragma once
#include "platform/forms/Forms.h"
#include <shellapi.h>

class TMenu;

// Virtual-key code with ssShift/ssCtrl/ssAlt in the high byte.
using TShortCut = uint16_t;
TShortCut ShortCut(WORD Key, TShiftState Shift);
std::wstring ShortCutToText(TShortCut Value);

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  std::wstring Caption() const { return FCaption; }
  void SetCaption(const std::wstring& Value);
  bool IsLine() const { return FCaption == L"-"; }
  bool Checked() const { return FChecked; }
  // Checking a radio item unchecks the radio items of its group.
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  int GroupIndex = 0;
  TShortCut ShortCutKey() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  int ImageIndex = -1;
  int HelpContext = 0;
  std::wstring Hint;
  // A click toggles Checked first.
  bool AutoCheck = false;

  TNotifyEvent OnClick;
  std::function<void(TObject* Sender, TCanvas& Canvas, const TRect& Rect, bool Selected)> OnDrawItem;
  std::function<void(TObject* Sender, TCanvas& Canvas, int& Width, int& Height)> OnMeasureItem;

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(Index); }
  TMenuItem* Parent() const { return FParent; }
  int IndexOf(const TMenuItem* Item) const;
  // Adds an item (taking ownership) at the end or at Index.
  void Add(TMenuItem* Item) { Insert(Count(), Item); }
  void Insert(int Index, TMenuItem* Item);
  // Frees the item at Index.
  void Delete(int Index);
  void Clear();
  // Runs the click (AutoCheck, then OnClick).
  virtual void Click();

  UINT Command() const { return FCommand; }
  static TMenuItem* FindCommand(UINT Command);
  // Owner-draw messages of menus (any window passes them here).
  static LRESULT DrawMenuItem(DRAWITEMSTRUCT& D);
  static LRESULT MeasureMenuItem(MEASUREITEMSTRUCT& M);

  void TranslateTexts(const TTranslate& Tr) override;
  // The menu the item belongs to (through its parents).
  TMenu* Menu() const;

 protected:
  void Changed();

 private:
  void BuildInto(HMENU Menu) const;
  std::wstring FCaption;
  bool FChecked = false, FEnabled = true, FVisible = true, FRadioItem = false;
  TShortCut FShortCut = 0;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  UINT FCommand;
  TMenu* FMenu = nullptr;
  friend class TMenu;
  friend class TMainMenu;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems; }
  // Builds the Windows menu from the items (again).
  virtual void Rebuild();
  HMENU Handle() const { return FHandle; }
  TImageList* Images = nullptr;

 protected:
  virtual HMENU MakeMenu() const = 0;
  HMENU FHandle = nullptr;

 private:
  TMenuItem* FItems;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) { Rebuild(); }
  void Rebuild() override;

 protected:
  HMENU MakeMenu() const override { return CreateMenu(); }
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
  // Shows the menu at a screen point and runs the chosen item's click.
  void Popup(int X, int Y);
  TControl* PopupComponent = nullptr;
  TNotifyEvent OnPopup;

 protected:
  HMENU MakeMenu() const override { return CreatePopupMenu(); }
};

// ---- notification-area icon ----

enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* AOwner);
  ~TTrayIcon() override;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  HICON Icon() const { return FIcon; }
  void SetIcon(HICON Value);
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value);
  std::wstring BalloonTitle, BalloonHint;
  TBalloonFlags BalloonFlags = bfNone;
  unsigned BalloonTimeout = 10000;
  void ShowBalloonHint();
  TPopupMenu* PopupMenu = nullptr;
  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseUp;

  // Messages of the application window: icon callbacks and the re-created
  // taskbar (every visible icon is added again).
  static bool HandleAppMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
  // The shell call; tests replace it.
  static BOOL (*NotifyProc)(DWORD Message, NOTIFYICONDATAW* Data);

 private:
  bool Notify(DWORD Message, UINT Flags);
  bool FVisible = false;
  HICON FIcon = nullptr;
  std::wstring FHint;
  UINT FId;
};
