// Sentrel: watches folders and copies changed files with numbered older versions.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "watchdog/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm<TfrmSentrel>();
  // The watchdog shows its main form itself.
  Application->ShowMainForm = false;
  Application->MainForm()->Show();
  Application->Run();
  return 0;
}
