/*
 * Captions the main window with a text marked for translation.
 */
#include "watchdog/MainForm.h"
#include "platform/i18n/TextMarkers.h"

TfrmSentrel::TfrmSentrel() { SetCaption(N_(L"Sentrel")); }
