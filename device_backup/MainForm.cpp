#include "device_backup/MainForm.h"

TMainForm::TMainForm() { SetCaption(L"Ferrowen"); }
