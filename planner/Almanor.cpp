// Almanor: runs backup schedules of full, differential and incremental steps.
#include "platform/rtl/Win.h"
#include "platform/forms/Forms.h"
#include "planner/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm<THauptForm>();
  Application->Run();
  return 0;
}
