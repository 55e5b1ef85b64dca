#include "starter/MainForm.h"
#include "platform/i18n/TextMarkers.h"

TMainForm::TMainForm() { SetCaption(N_(L"Ostrelo")); }
