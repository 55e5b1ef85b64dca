// The timed hint window: a title, an icon of the message type and a text,
// closed by its button or, with a delay, by its timer. It shows without
// waiting; one shared window serves the program (ShowHintWindow).
#pragma once
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include <memory>
#include <string>

class TfrmShowHint : public TForm {
 public:
  explicit TfrmShowHint(TComponent* AOwner = nullptr);
  // Scales ilIcons to the monitor's resolution.
  void AfterConstruction() override;

  TImage* imgIcon;
  TLabel* stInfo;
  TButton* btClose;
  TTimer* Timer;
  // 32 x 32 at 96 dpi: 0 warning, 1 error, 2 information, 3 question, 4 custom.
  std::unique_ptr<TImageList> ilIcons;

  // An empty hint does nothing. Delay: seconds until the window closes
  // itself, 0 for none.
  void Execute(TPoint APos, TMsgDialogType HintType, const std::wstring& ATitle, const std::wstring& AHint,
               int Delay);

 private:
  void TimerTimer(TObject* Sender);
};

// The shared hint window, made on first use.
void ShowHintWindow(TPoint APos, TMsgDialogType HintType, const std::wstring& ATitle, const std::wstring& AHint,
                    int Delay);
// The shared hint window, nullptr before the first.
TfrmShowHint* SharedHintWindow();
void FreeSharedHintWindow();
