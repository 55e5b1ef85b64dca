// Ostrelo: starts groups of backup tasks under other user accounts.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "platform/i18n/GetText.h"
#include "foundation/LangUtils.h"
#include "foundation/QvUtils.h"
#include "starter/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    TranslationIgnoreClass(L"TFont");
    StartLanguage(GetSettingsPath(L"Velmora6\\"), L"Velmora.cfg", {RuntimeTextDomain, L"Indy10", L"Units"});
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm<TMainForm>();
    Application->Run();
  } catch (...) {
    Application->HandleException(std::current_exception());
    return 1;
  }
  return 0;
}
