#include "mailprofile_backup/MainForm.h"

TMainForm::TMainForm() { SetCaption(L"Tellvane"); }
