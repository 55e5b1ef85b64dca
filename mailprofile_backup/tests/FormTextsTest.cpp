#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/MainForm.h"
#include "mailprofile_backup/ui/SelectProfileDlg.h"
#include "mailprofile_backup/ui/ShowFilesDlg.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

template <class T>
std::vector<std::wstring> Uncatalogued() {
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

// The forms of Tellvane, built without translating: every text each one translates
// is in the template of its domain.
TEST(FormTexts, FormsOfTellvane) {
  EXPECT_THAT(Uncatalogued<tellvane::TMainForm>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TSelectProfileDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TShowFilesDialog>(), testing::IsEmpty());
}

}  // namespace
