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

// The main window with the controls it makes when they are first needed:
// compression on, each time slot mode once.
std::vector<std::wstring> UncataloguedMainForm() {
  TFormPtr<TMainForm> form(new TMainForm);
  form->cbComp->SetChecked(true);
  for (int mode = tmNewer; mode <= tmPrevDays; ++mode) {
    form->cbTimeSlot->SetItemIndex(mode);
    form->cbTimeSlotCloseUp(form->cbTimeSlot);
  }
  // The job's types of files, not texts of the form.
  form->NoCompList->Items.Clear();
  return UncataloguedFormTexts(*form);
}

// The forms of Ferrowen, built without translating: every text each one translates
// is in the template of its domain.
TEST(FormTexts, FormsOfFerrowen) {
  EXPECT_THAT(UncataloguedMainForm(), testing::IsEmpty());
  EXPECT_THAT(Uncatalogued<TFilterDialog>(), testing::IsEmpty());
}

}  // namespace
