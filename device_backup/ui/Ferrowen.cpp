// Ferrowen: backs up phones and cameras.
#include "platform/rtl/Win.h"
#include "device_backup/ui/MainForm.h"
#include "foundation/LangUtils.h"
#include "foundation/ui/MainBlock.h"
#include "platform/com/ComUtils.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/CmdLine.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TComInit com;
  // Static, so the lambda can use it without a capture and the form can keep its address.
  static int runResult = 0;
  const int result = RunProgram({RuntimeTextDomain, L"Units"}, [] {
    Application->CreateForm<TMainForm>(ProgramArguments())->ExitCode = &runResult;
  });
  // An error from RunProgram itself goes before the code set by the form.
  return result != 0 ? result : runResult;
}
