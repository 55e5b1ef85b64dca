#include "watchdog/MainForm.h"

TfrmSentrel::TfrmSentrel() { SetCaption(L"Sentrel"); }
