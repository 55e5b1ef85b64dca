#include "starter/MainForm.h"

TMainForm::TMainForm() { SetCaption(L"Ostrelo"); }
