// Ostrelo: starts groups of backup tasks under other user accounts.
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"
#include "starter/ui/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exitCode = 0;
  const int result = RunProgram({RuntimeTextDomain, L"Indy10", L"Units"}, [&exitCode] {
    auto* main = Application->CreateForm<ostrelo::TMainForm>(ProgramArguments());
    // Started with "force": the run is done, the window never shows.
    if (main->CheckForce()) {
      exitCode = main->ExitCode;
      Application->ShowMainForm = false;
      Application->Terminate();
    }
  });
  return result != 0 ? result : exitCode;
}
