// Ostrelo: starts groups of backup tasks under other user accounts.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "starter/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm<TMainForm>();
  Application->Run();
  return 0;
}
