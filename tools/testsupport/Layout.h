// The layout check of a form: what a user could not see or reach.
//
// - the form fits the work area of its monitor;
// - every visible control lies inside its parent's client area;
// - no two visible siblings overlap, except pairs the caller names as
//   designed so;
// - every caption fits its control, measured with the control's own font
//   (DrawText with DT_CALCRECT) plus the room the kind needs around it:
//   a button's frame and focus rectangle and its glyph, the box of a check
//   box or radio button, the frame and arrow of a drop-down list (every item
//   of it), the caption band of a group box. A label that wraps must show
//   all its lines.
// Margins are 96-dpi pixels scaled to the form's resolution.
//
// LayoutHits returns one line per fault (empty: none); ExpectLayout adds
// them as test failures. Every picture check (SaveSnapshot) runs it, and
// ForEachLayoutCase runs a test body at 96 and 144 dpi, in the light and
// the dark style, in English and in German.
#pragma once
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/Style.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace testsupport {

// Pairs of siblings that overlap by design.
using TDesignedOverlaps = std::vector<std::pair<const TControl*, const TControl*>>;

namespace detail {

inline std::string LayoutName(const TControl& C) {
  std::string kind = typeid(C).name();
  // Strip the length prefix of GCC's mangled names ("7TButton").
  size_t i = 0;
  while (i < kind.size() && kind[i] >= '0' && kind[i] <= '9') ++i;
  kind = kind.substr(i);
  std::wstring caption = C.Name.empty() ? C.Caption() : C.Name;
  if (auto* l = dynamic_cast<const TCustomListControl*>(&C); l && caption.empty() && l->Items.Count() > 0)
    caption = l->Items.Strings(0);
  return kind + " \"" + WideToUtf8(caption.substr(0, 40)) + "\"";
}

inline std::string RectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "-" + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

inline bool Designed(const TDesignedOverlaps& List, const TControl* A, const TControl* B) {
  // An up-down control covers the border of its buddy edit, as Windows places it.
  for (auto [u, e] : {std::pair{A, B}, std::pair{B, A}})
    if (dynamic_cast<const TUpDown*>(u) && reinterpret_cast<HWND>(u->Perform(UDM_GETBUDDY)) == e->Handle())
      return true;
  for (const auto& [x, y] : List)
    if ((x == A && y == B) || (x == B && y == A)) return true;
  return false;
}

// The size Text takes in the control's font; DT_SINGLELINE unless Flags say
// otherwise ("&" marks a mnemonic and takes no room).
inline TSize TextSize(const TControl& C, const std::wstring& Text, UINT Flags = DT_SINGLELINE, int Width = 0) {
  const TCreatedDC dc(CreateCompatibleDC(nullptr));
  const TSelectGuard font(dc.get(), C.Font().Handle());
  RECT r{0, 0, Width, 0};
  DrawTextW(dc.get(), Text.c_str(), static_cast<int>(Text.size()), &r, Flags | DT_CALCRECT | DT_EXPANDTABS);
  return TSize{r.right - r.left, r.bottom - r.top};
}

// Captions of C that do not fit it.
inline void CaptionHits(const TControl& C, int Ppi, std::vector<std::string>& Hits) {
  const auto S = [Ppi](int V) { return MulDiv(V, Ppi, 96); };
  const TRect b = C.BoundsRect();
  auto check = [&](const std::wstring& Text, int Extra, int HeightExtra, const char* What) {
    if (Text.empty()) return;
    const TSize t = TextSize(C, Text);
    if (t.cx + Extra > b.Width() || t.cy + HeightExtra > b.Height())
      Hits.push_back(LayoutName(C) + ": " + What + " \"" + WideToUtf8(Text) + "\" needs " +
                     std::to_string(t.cx + Extra) + "x" + std::to_string(t.cy + HeightExtra) + ", has " +
                     std::to_string(b.Width()) + "x" + std::to_string(b.Height()));
  };
  if (auto* bb = dynamic_cast<const TBitBtn*>(&C)) {
    // The glyph as painted, at the form's resolution.
    const TSize glyph = bb->GlyphSize();
    const int gw = glyph.cx, gh = glyph.cy;
    const std::wstring caption = C.Caption();
    if (caption.empty()) {
      if (gw > b.Width() || gh > b.Height())
        Hits.push_back(LayoutName(C) + ": glyph " + std::to_string(gw) + "x" + std::to_string(gh) +
                       " does not fit " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()));
      return;
    }
    check(caption, (gw > 0 ? gw + 4 : 0) + 2 * S(4), 2 * S(2), "caption");
    if (gh > b.Height()) Hits.push_back(LayoutName(C) + ": glyph taller than the button");
  } else if (auto* button = dynamic_cast<const TButton*>(&C)) {
    if (!button->WordWrap) {
      check(C.Caption(), 2 * S(4), 2 * S(2), "caption");
      return;
    }
    // Lines broken at word ends inside the frame; no word may be cut.
    const std::wstring caption = C.Caption();
    const int room = b.Width() - 2 * S(4);
    const TSize t = TextSize(C, caption, DT_WORDBREAK, room);
    if (t.cx > room || t.cy + 2 * S(2) > b.Height())
      Hits.push_back(LayoutName(C) + ": wrapped caption needs " + std::to_string(t.cx + 2 * S(4)) + "x" +
                     std::to_string(t.cy + 2 * S(2)) + ", has " + std::to_string(b.Width()) + "x" +
                     std::to_string(b.Height()));
  } else if (dynamic_cast<const TCheckBox*>(&C) || dynamic_cast<const TRadioButton*>(&C)) {
    check(C.Caption(), S(13) + S(5), 0, "caption");
  } else if (auto* l = dynamic_cast<const TLabel*>(&C)) {
    // Line breaks in the text break the lines of a label.
    const std::wstring caption = C.Caption();
    if (caption.empty()) return;
    const TSize t = l->WordWrap() ? TextSize(C, caption, DT_WORDBREAK, b.Width()) : TextSize(C, caption, 0);
    if ((!l->WordWrap() && t.cx > b.Width()) || t.cy > b.Height())
      Hits.push_back(LayoutName(C) + ": caption needs " + std::to_string(t.cx) + "x" + std::to_string(t.cy) +
                     ", has " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()));
  } else if (dynamic_cast<const TGroupBox*>(&C)) {
    check(C.Caption(), 8 + 4, 0, "caption");
  } else if (auto* cb = dynamic_cast<const TComboBox*>(&C)) {
    // Free text may be longer; a summary is the kind's own.
    if (cb->Style() == csDropDown || cb->Style() == csSimple || !cb->ShowsChosenItem()) return;
    // The room of the shown item, left of the arrow, as the combo box has it.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(C.Handle(), &info)) return;
    const int room = info.rcItem.right - info.rcItem.left;
    for (int i = 0; i < cb->Items.Count(); ++i) {
      const std::wstring item = cb->Items.Strings(i);
      const int need = TextSize(C, item).cx + 2 * S(2);
      if (need > room)
        Hits.push_back(LayoutName(C) + ": item \"" + WideToUtf8(item) + "\" needs " + std::to_string(need) +
                       ", has " + std::to_string(room) + " beside the arrow");
    }
  }
}

inline void ChildHits(const TControl& Parent, int Ppi, const TDesignedOverlaps& Designed_,
                      std::vector<std::string>& Hits) {
  const TRect client = Parent.ClientRect();
  std::vector<const TControl*> shown;
  for (const TControl* c : Parent.Controls())
    if (c->Showing()) shown.push_back(c);
  for (size_t i = 0; i < shown.size(); ++i) {
    const TControl& c = *shown[i];
    const TRect r = c.BoundsRect();
    if (r.Left < client.Left || r.Top < client.Top || r.Right > client.Right || r.Bottom > client.Bottom)
      Hits.push_back(LayoutName(c) + " at " + RectText(r) + " outside its parent " + LayoutName(Parent) +
                     " (client " + RectText(client) + ")");
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const TRect o = shown[j]->BoundsRect();
      const bool overlap = r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom;
      if (overlap && !Designed(Designed_, &c, shown[j]))
        Hits.push_back(LayoutName(c) + " at " + RectText(r) + " overlaps " + LayoutName(*shown[j]) + " at " +
                       RectText(o));
    }
    CaptionHits(c, Ppi, Hits);
    ChildHits(c, Ppi, Designed_, Hits);
  }
}

}  // namespace detail

inline std::vector<std::string> LayoutHits(const TForm& Form, const TDesignedOverlaps& Designed = {}) {
  std::vector<std::string> hits;
  const TRect work = Form.Monitor().WorkareaRect;
  const TRect b = Form.BoundsRect();
  if (work.Width() > 0 && (b.Width() > work.Width() || b.Height() > work.Height()))
    hits.push_back(detail::LayoutName(Form) + ": " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()) +
                   " does not fit the work area " + std::to_string(work.Width()) + "x" +
                   std::to_string(work.Height()));
  detail::ChildHits(Form, Form.PixelsPerInch(), Designed, hits);
  return hits;
}

inline void ExpectLayout(const TForm& Form, const TDesignedOverlaps& Designed = {}) {
  for (const std::string& h : LayoutHits(Form, Designed)) ADD_FAILURE() << "layout: " << h;
}

// A sizeable form shrunk by the user as far as it lets itself: it stops at
// its minimum size (it has one), where the layout still holds. The size it
// had comes back afterwards.
inline void ExpectLayoutAtMinimumSize(TForm& Form, const TDesignedOverlaps& Designed = {}) {
  const TRect before = Form.BoundsRect();
  const TSize least = Form.MinTrackSize();
  ASSERT_GT(least.cx, 0) << detail::LayoutName(Form) << " has no minimum width";
  ASSERT_GT(least.cy, 0) << detail::LayoutName(Form) << " has no minimum height";
  Form.SetBounds(before.Left, before.Top, 1, 1);
  EXPECT_EQ(Form.Width(), least.cx);
  EXPECT_EQ(Form.Height(), least.cy);
  SCOPED_TRACE("at the minimum size");
  ExpectLayout(Form, Designed);
  Form.SetBounds(before.Left, before.Top, before.Width(), before.Height());
}

// One of the cases a form's layout is checked in.
struct TLayoutCase {
  int Ppi = 96;
  bool Dark = false;
  bool German = false;
  std::string Name() const {
    return std::to_string(Ppi) + (Dark ? " dark" : " light") + (German ? " de" : " en");
  }
  std::wstring Suffix() const {
    return L"-" + std::to_wstring(Ppi) + (Dark ? L"-dark" : L"-light") + (German ? L"-de" : L"-en");
  }
  // Scales a made form to Ppi as a move to a monitor of that resolution
  // does (the form's own handler of the change included).
  void Scale(TForm& Form) const {
    const int old = Form.PixelsPerInch();
    if (old == Ppi) return;
    Form.ScaleForPPI(Ppi);
    if (Form.OnAfterMonitorDpiChanged) Form.OnAfterMonitorDpiChanged(&Form, old, Ppi);
  }
};

// Runs Body in every case: 96 and 144 dpi, light and dark style, English
// and German texts (the language is active while Body makes its forms).
// The style and language of before come back afterwards.
template <class TBody>
void ForEachLayoutCase(TBody Body) {
  const std::wstring language = GetCurrentLanguage();
  const std::wstring style = TStyleManager::ActiveStyle().Name;
  for (bool german : {false, true})
    for (bool dark : {false, true})
      for (int ppi : {96, 144}) {
        const TLayoutCase c{ppi, dark, german};
        SCOPED_TRACE(c.Name());
        UseLanguage(german ? L"de" : L"en");
        TStyleManager::TrySetStyle(dark ? L"Windows10 Dark" : L"Windows", false);
        Body(c);
      }
  UseLanguage(language);
  TStyleManager::TrySetStyle(style, false);
}

}  // namespace testsupport
