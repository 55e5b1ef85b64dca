#include "platform/rtl/Win.h"
#include "device_backup/ui/FilterDlg.h"
#include "device_backup/ui/MainForm.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

template <class T>
std::vector<std::wstring> Uncatalogued() {
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

// The forms of Ferrowen, built without translating: every text each one translates
// is in the template of its domain.
TEST(FormTexts, FormsOfFerrowen) {
  EXPECT_THAT(Uncatalogued<TMainForm>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TFilterDialog>(), testing::IsEmpty());
}

}  // namespace
