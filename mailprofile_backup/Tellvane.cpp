// Tellvane: backs up and restores mail profiles.
#include "platform/rtl/Win.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/forms/Forms.h"
#include "mailprofile_backup/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return RunProgram({RuntimeTextDomain, L"Units"}, [] {
    Application->CreateForm<TMainForm>();
  });
}
