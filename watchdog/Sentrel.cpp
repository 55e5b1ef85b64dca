// Sentrel: watches folders and copies changed files with numbered older versions.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "platform/i18n/GetText.h"
#include "foundation/LangUtils.h"
#include "foundation/QvUtils.h"
#include "watchdog/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    TranslationIgnoreClass(L"TFont");
    StartLanguage(GetSettingsPath(L"Velmora6\\"), L"Velmora.cfg", {RuntimeTextDomain, L"Units"});
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    auto* mainForm = Application->CreateForm<TfrmSentrel>();
    // The watchdog shows its main form itself.
    Application->ShowMainForm = false;
    mainForm->Show();
    Application->Run();
  } catch (...) {
    Application->HandleException(std::current_exception());
    return 1;
  }
  return 0;
}
