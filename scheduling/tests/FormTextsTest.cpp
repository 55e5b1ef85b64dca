/*
 * Builds six scheduling dialogs one after another and expects UncataloguedFormTexts to return an
 * empty list for each, so a failure prints the texts concerned beside the dialog's type.
 */
#include "platform/rtl/Win.h"
#include "scheduling/ui/AdvancedScheduleDlg.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/ErrorActionDlg.h"
#include "scheduling/ui/SelSchedTaskDlg.h"
#include "scheduling/ui/ShortcutDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

template <class T>
std::vector<std::wstring> Uncatalogued() {
  // The form is destroyed when the function returns; the result is a vector of strings of its own,
  // so it can still be matched and printed afterwards.
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

// The scheduling dialogs, built without translating: every text each one
// translates is in the template of its domain.
TEST(FormTexts, FormsOfTheSchedulingDialogs) {
  EXPECT_THAT(Uncatalogued<TAdvancedScheduleDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TErrorActionDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TShortcutDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TDesktopIconDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TSelectSchedTaskDialog>(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TTaskScheduleDialog>(), testing::IsEmpty());
}

}  // namespace
