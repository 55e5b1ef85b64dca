#include "platform/rtl/Win.h"
#include "planner/ui/MainForm.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

template <class T>
std::vector<std::wstring> Uncatalogued() {
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

// The forms of Almanor, built without translating: every text each one translates
// is in the template of its domain.
TEST(FormTexts, FormsOfAlmanor) {
  EXPECT_THAT(Uncatalogued<THauptForm>(), testing::IsEmpty());
}

}  // namespace
