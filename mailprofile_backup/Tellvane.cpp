// Tellvane: backs up and restores mail profiles.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "mailprofile_backup/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm<TMainForm>();
  Application->Run();
  return 0;
}
