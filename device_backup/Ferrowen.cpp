// Ferrowen: backs up phones and cameras.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "device_backup/MainForm.h"

// The form must exist before Run starts the message loop. The exit code here is always 0.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm<TMainForm>();
  Application->Run();
  return 0;
}
