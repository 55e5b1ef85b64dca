// TPlaceHolderDialog: picks one placeholder of a category (date, time and
// counters, folders, system folders, mail subject, external programs, log
// names, portable devices) from a radio group and returns its text, ready
// to be put into an edit field. Some items lead to another page ("Other",
// "Date and time", "Other environment variables").
//
// Which item gives which placeholder, and which item switches the page, is
// the free function PlaceHolderOf / PlaceHolderSwitch below; the form only
// shows the pages. Translated in the program's default domain.
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/StdCtrls.h"
#include <string>
#include <vector>

enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

// The pages of the dialog, in the order of its page control.
enum TPhPage { ppDateTime, ppTime, ppPath, ppSystem, ppMail, ppPreExec, ppPostExec, ppBuLog, ppOtherLog, ppPortable };

// The placeholder of Item on Page; a counter's "?" becomes Cycle. Empty for
// no item (-1) and for the items that switch the page.
std::wstring PlaceHolderOf(TPhPage Page, int Item, int Cycle);
// The page Item leads to; -1 when it is an item of its own page.
int PlaceHolderSwitch(TPhPage Page, int Item);
// The largest cycle of a counter item of the time page (0: no counter).
int PlaceHolderCycleMax(int Item);

class TPlaceHolderDialog : public TSuiteDialog {
 public:
  TPlaceHolderDialog();
  std::wstring Execute(TPoint APos, TPhType pt, const std::wstring& AAction);

  TPageControl* PageControl;
  std::vector<TTabSheet*> Pages;        // by TPhPage
  std::vector<TRadioGroup*> Groups;     // by TPhPage
  TRadioGroup* DaPlaceHolderRG;
  TRadioGroup* TmPlaceHolderRG;
  TRadioGroup* PaPlaceHolderRG;
  TRadioGroup* SyPlaceholderRG;
  TRadioGroup* MaPlaceHolderRG;
  TRadioGroup* PreExPlaceHolderRG;
  TRadioGroup* PostExPlaceholderRG;
  TRadioGroup* BuLogPlaceholderRG;
  TRadioGroup* LogPlaceholderRG;
  TRadioGroup* PortablePlaceholderRG;
  TEdit* reCycle;
  TUpDown* udCycle;
  TPanel* pnBottom;
  TButton* btOk;
  TButton* btCancel;

  TPhPage ActivePage() const { return static_cast<TPhPage>(PageControl->ActivePageIndex()); }
  // The cycle as the edit holds it, kept within the counter's range.
  int Cycle() const;

 private:
  void ShowPage(TPhPage Page);
  void GroupClick(TObject* Sender);
  void PlaceCycle();
  // The groups as wide as their longest (translated) items need.
  void FitWidth();
  // The largest cycle of the chosen counter (at least 2).
  int CycleMax() const;
  // False when a counter is chosen and the edit holds a number outside 2 ..
  // CycleMax.
  bool CycleInRange() const;
};

std::wstring InsertPlaceHolder(TPoint APos, TPhType pt, const std::wstring& AAction);
