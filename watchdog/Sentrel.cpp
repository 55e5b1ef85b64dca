// Sentrel: watches folders and copies changed files with numbered older versions.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/forms/Forms.h"
#include "watchdog/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunProgram({RuntimeTextDomain, L"Units"}, [] {
    auto* mainForm = Application->CreateForm<TfrmSentrel>();
    // The watchdog shows its main form itself.
    Application->ShowMainForm = false;
    mainForm->Show();
  });
}
