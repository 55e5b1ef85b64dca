#include "platform/rtl/Win.h"
#include "watchdog/ui/InfoDlg.h"
#include "watchdog/ui/MainForm.h"
#include "watchdog/ui/ShowHint.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

template <class T>
std::vector<std::wstring> Uncatalogued() {
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

// The forms of Sentrel, built without translating: every text each one translates
// is in the template of its domain.
TEST(FormTexts, FormsOfSentrel) {
  EXPECT_THAT(Uncatalogued<TfrmSentrel>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TfrmShowHint>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TShowInfoDialog>(), testing::IsEmpty());
}

}  // namespace
