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
  // The main window with the pages it makes when they first show made.
  TFormPtr<tellvane::TMainForm> main(new tellvane::TMainForm);
  for (int page = 0; page < main->pcOptions->PageCount(); ++page) main->pcOptions->Page(page)->Build();
  EXPECT_THAT(UncataloguedFormTexts(*main), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TSelectProfileDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TShowFilesDialog>(), testing::IsEmpty());
}

}  // namespace
