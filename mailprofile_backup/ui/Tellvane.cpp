// Tellvane: backs up and restores mail profiles.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "mailprofile_backup/ui/MainForm.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunProgram({RuntimeTextDomain, L"Units"}, [] {
    auto* main = Application->CreateForm<tellvane::TMainForm>(ProgramArguments());
    // Started with "force": the backup is done, the window never shows.
    if (main->CheckForce()) {
      Application->ShowMainForm = false;
      Application->Terminate();
    }
  });
}
