// The date-time picker switched between date and time at run time.
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring WindowText(HWND Wnd) {
  wchar_t buffer[64] = {};
  GetWindowTextW(Wnd, buffer, 64);
  return buffer;
}

TEST(DateTimePicker, SwitchesKindKeepingValueAndPlace) {
  TFormPtr<TForm> form(new TForm);
  auto* picker = new TDateTimePicker(form.get());
  picker->SetBounds(10, 20, 120, 21);
  const TDateTime value = EncodeDate(2024, 3, 5) + (14 * 60 + 37) / 1440.0;
  picker->SetDateTime(value);
  int changes = 0;
  picker->OnChange = [&](TObject*) { ++changes; };

  picker->SetKind(dtkTime);
  EXPECT_EQ(picker->Kind(), dtkTime);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(picker->Handle(), GWL_STYLE)) & DTS_TIMEFORMAT, static_cast<DWORD>(DTS_TIMEFORMAT));
  EXPECT_NEAR(picker->DateTime(), value, 1.0 / 86400);
  EXPECT_EQ(picker->Left(), 10);
  EXPECT_EQ(picker->Width(), 120);
  picker->SetFormat(L"HH:mm");
  EXPECT_EQ(WindowText(picker->Handle()), L"14:37");

  picker->SetKind(dtkDate);
  EXPECT_EQ(picker->Kind(), dtkDate);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(picker->Handle(), GWL_STYLE)) & DTS_UPDOWN, 0u);
  picker->SetFormat(L"dd.MM.yyyy");
  EXPECT_EQ(WindowText(picker->Handle()), L"05.03.2024");
  EXPECT_NEAR(picker->DateTime(), value, 1.0 / 86400);
  EXPECT_EQ(changes, 0);
}

}  // namespace
