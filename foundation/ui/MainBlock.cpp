#include "platform/rtl/Win.h"
#include "foundation/ui/MainBlock.h"
#include "foundation/BuConsts.h"
#include "foundation/LangUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/forms/Forms.h"
#include "platform/i18n/GetText.h"
#include "platform/com/ComUtils.h"

int RunProgram(std::initializer_list<std::wstring> Domains, const std::function<void()>& CreateForms) {
  try {
    // COM on the user-interface thread, apartment-threaded, until the
    // process ends: forms holding COM objects are freed by Run, or after an
    // error only at exit.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) throw EOleSysError(com);
    TranslationIgnoreClass(L"TFont");
    const std::wstring settingsFolder = SuiteSettingsFolder(L"Velmora6\\");
    StartLanguage(settingsFolder, L"Velmora.cfg", Domains);
    InitSuiteSettings(settingsFolder);
    InstallScreenReports();
    InitDateTimeFormats();
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    CreateForms();
    Application->Run();
  } catch (...) {
    Application->HandleException(std::current_exception());
    return 1;
  }
  return 0;
}
