// Sentrel: watches folders and copies changed files with numbered older versions.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/com/ComUtils.h"
#include "platform/forms/Forms.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/CmdLine.h"
#include "watchdog/ui/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TComInit com;
  return RunProgram({RuntimeTextDomain, L"Units"}, [] {
    Application->Title = _(L"Sentrel");
    auto* mainForm = Application->CreateForm<TfrmSentrel>(ProgramArguments());
    // The watchdog shows its main form itself.
    Application->ShowMainForm = false;
    mainForm->CheckForce();
  });
}
