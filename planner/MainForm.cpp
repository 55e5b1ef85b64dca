#include "planner/MainForm.h"

THauptForm::THauptForm() { SetCaption(L"Almanor"); }
