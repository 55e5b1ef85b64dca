#include "device_backup/MainForm.h"
#include "platform/i18n/TextMarkers.h"

TMainForm::TMainForm() { SetCaption(N_(L"Ferrowen")); }
