// Sentrel: watches folders and copies changed files with numbered older versions.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/com/ComUtils.h"
#include "platform/forms/Forms.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/CmdLine.h"
#include "watchdog/InstanceLock.h"
#include "watchdog/MonitorControl.h"
#include "watchdog/ui/MainForm.h"
#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TComInit com;
  // Held until the program ends.
  std::unique_ptr<TInstanceLock> instance;
  return RunProgram({RuntimeTextDomain, L"Units"}, [&instance] {
    // A second start on the same settings shows the first one's window and
    // ends.
    instance = std::make_unique<TInstanceLock>(SentrelSettingsFile());
    if (!instance->First() && instance->HandOver() != TInstanceLock::hoFirstNow) {
      Application->Terminate();
      return;
    }
    Application->Title = _(L"Sentrel");
    auto* mainForm = Application->CreateForm<TfrmSentrel>(ProgramArguments());
    instance->MarkWindow(mainForm->Handle());
    // The watchdog shows its main form itself.
    Application->ShowMainForm = false;
    mainForm->CheckForce();
  });
}
