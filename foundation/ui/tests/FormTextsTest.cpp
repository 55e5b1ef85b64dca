/*
 * Checks that the texts of the shared dialogs are in the translation template of their domain.
 * Each test creates forms without showing them and lets UncataloguedFormTexts walk them; an empty
 * result means that no text was missing. A dialog is covered only once it has a line of its own
 * here. Cases with texts missing on purpose show that the walk does report them.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/CharTableDlg.h"
#include "foundation/ui/EditHistListDlg.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/MemoDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/PasswordDlg.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/ShellDirDlg.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StatusWin.h"
#include "platform/forms/StdCtrls.h"
#include "platform/i18n/TextCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Every text a form translates must be in the template of the form's domain.
TEST(FormTexts, SharedDialogsAreCatalogued) {
  TFormPtr<TShowMsgDialog> box(new TShowMsgDialog);
  EXPECT_THAT(UncataloguedFormTexts(*box), IsEmpty());
  // In a domain without a template every text of the box is reported.
  box->TextDomain = L"no-such-domain";
  // ElementsAre compares the order too, so this also fixes the order in which the texts are
  // reported.
  EXPECT_THAT(UncataloguedFormTexts(*box), ElementsAre(L"No", L"&Yes", L"Close"));
  TFormPtr<TStatusWindow> status(new TStatusWindow);
  EXPECT_THAT(UncataloguedFormTexts(*status), IsEmpty());
}

// Builds a T with its default constructor and returns the texts missing from its domain. No domain
// is set here, so T is checked in the one it has after construction.
template <class T>
std::vector<std::wstring> Uncatalogued() {
  TFormPtr<T> form(new T);
  return UncataloguedFormTexts(*form);
}

TEST(FormTexts, ChoiceTextAndListDialogsAreCatalogued) {
  EXPECT_THAT(Uncatalogued<TSelectDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TSelectFromListDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TPasswordDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TInputTextDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TInputStringDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TMemoDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TCharTableDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TEditHistListDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TShowTextDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TPlaceHolderDialog>(), IsEmpty());
  EXPECT_THAT(Uncatalogued<TShellDirDialog>(), IsEmpty());
}

// Captions, hints and items are all walked; a catalogued text is only
// found in its own domain.
TEST(FormTexts, UnmarkedTextsOfAFormAreReported) {
  TFormPtr<TForm> form(new TForm);
  form->SetCaption(L"Sentrel");  // catalogued in the default domain
  auto* button = new TButton(form.get());
  button->SetCaption(L"Unmarked caption");
  button->SetHint(L"Unmarked hint");
  auto* combo = new TComboBox(form.get());
  combo->Items.Add(L"Unmarked item");
  combo->Items.Add(L"Sentrel");
  // The form's caption and the second item are catalogued in this domain and so left out.
  EXPECT_THAT(UncataloguedFormTexts(*form),
              ElementsAre(L"Unmarked caption", L"Unmarked hint", L"Unmarked item"));
  form->TextDomain = DialogsTextDomain;
  // "Sentrel" is now missing in both places, yet it is expected once: a repeated text is reported
  // only where it is first met.
  EXPECT_THAT(UncataloguedFormTexts(*form),
              ElementsAre(L"Sentrel", L"Unmarked caption", L"Unmarked hint", L"Unmarked item"));
}

}  // namespace
