// The layout check of a modal dialog run through its own Execute: the
// dialog is made, scaled to the case's resolution, run, and checked once it
// shows. And the arrow of a combo box in a dialog's picture.
//
//   SweepModal<TMemoDialog>(c, [&](TMemoDialog& D) { D.Execute(...); },
//                           [](TMemoDialog& D) { testsupport::ExpectLayout(D); });
#pragma once
#include "platform/forms/Forms.h"
#include "tools/testsupport/Layout.h"
#include "tools/testsupport/Picture.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <typeinfo>

namespace testsupport {

// Makes a T, scales it to the case, runs it through Run and, once it shows,
// Check; then cancels it unless Check ended it.
template <class T>
void SweepModal(const TLayoutCase& C, const std::function<void(T&)>& Run, const std::function<void(T&)>& Check) {
  TFormPtr<T> d = MakeForm<T>();
  C.Scale(*d);
  bool shown = false;
  PushModalHandler([&](TForm& F) {
    shown = true;
    SCOPED_TRACE(typeid(T).name());
    Check(dynamic_cast<T&>(F));
    if (F.ModalResult == mrNone) F.ModalResult = mrCancel;
  });
  Run(*d);
  EXPECT_TRUE(shown) << typeid(T).name() << " did not show";
  ClearModalHandlers();
}

// Runs Body(a, b) for the four settings of two options, traced by their names.
template <class TBody>
void ForEachOptionPair(const char* A, const char* B, TBody Body) {
  for (bool a : {false, true})
    for (bool b : {false, true}) {
      SCOPED_TRACE(testing::Message() << A << " " << a << ", " << B << " " << b);
      Body(a, b);
    }
}

// The check of a dialog without designed overlaps.
template <class T>
void CheckShown(T& D) {
  ExpectLayout(D);
}

// Pixels of the combo box's arrow button in Pic (a picture of the window
// Form) that stand out from the button's own colour: the arrow. 0 without
// an arrow button (simple style).
inline int ComboArrowPixels(const TPicture& Pic, HWND Form, HWND Combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(Combo, &info)) return 0;
  const RECT b = info.rcButton;
  if (b.right <= b.left || b.bottom <= b.top) return 0;
  const POINT o = ClientOriginInWindow(Form, Combo);
  TPicture button;
  button.Width = b.right - b.left;
  button.Height = b.bottom - b.top;
  for (int y = o.y + b.top; y < o.y + b.bottom; ++y)
    for (int x = o.x + b.left; x < o.x + b.right; ++x) button.Pixels.push_back(Pic.At(x, y));
  const int face = Brightness(button.Dominant());
  int n = 0;
  for (uint32_t p : button.Pixels)
    if (std::abs(Brightness(p) - face) > 60) ++n;
  return n;
}

}  // namespace testsupport
