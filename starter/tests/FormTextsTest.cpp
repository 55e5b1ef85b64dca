#include "platform/rtl/Win.h"
#include "starter/ui/AppDlg.h"
#include "starter/ui/MailDlg.h"
#include "starter/ui/MainForm.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

template <class T>
std::vector<std::wstring> Uncatalogued() {
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

// The forms of Ostrelo, built without translating: every text each one translates
// is in the template of its domain.
TEST(FormTexts, FormsOfOstrelo) {
  EXPECT_THAT(Uncatalogued<ostrelo::TMainForm>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<ostrelo::TMailDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<ostrelo::TAppDialog>(), testing::IsEmpty());
}

}  // namespace
