// Ostrelo: starts groups of backup tasks under other user accounts.
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"
#include "starter/MailDlg.h"
#include "starter/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunProgram({RuntimeTextDomain, L"Indy10", L"Units"}, [] {
    auto* main = Application->CreateForm<ostrelo::TMainForm>(ProgramArguments());
    auto* mail = Application->CreateForm<ostrelo::TMailDialog>();
    mail->LoadFromIni(ConfigFile);
    main->ExecuteMailDialog = [mail](const std::wstring& Prompt, ostrelo::TMailData& Data) {
      return mail->Execute(Prompt, true, Data);
    };
    // Started with "force": the run is done, the window never shows.
    if (main->CheckForce()) {
      Application->ShowMainForm = false;
      Application->Terminate();
    }
  });
}
