/*
 * Converts between a 64-bit value and its text in several number systems, and drives the edits and
 * the two-arrow control built on that. FormatNumber writes the text and TNumberEdit::Value parses
 * it, with FValue as the state between them. Typing updates FValue at key release and leaves the
 * text alone, while SetValue stores the value and rewrites the text. SetValue is virtual, so
 * steps, format changes and leaving the edit all pass through the clamping of TRangeEdit.
 * TNumUpDown steps its edit through IncrementValue.
 */
#include "foundation/ui/NumEdit.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"

#include <algorithm>

namespace {

// Per TNumMode: digits of one byte and the prefix character (0: none).
const int kByteDigits[] = {3, 2, 3, 8, 3};
// Indexed by TNumMode like kByteDigits, so both must follow the order of the enum. ModeOfPrefix is
// the reverse mapping and has to change together with this table.
const wchar_t kPrefix[] = {0, L'$', L'%', L'!', 0};

// The input mode a text starting with Ch is typed in (with prefixes on).
TNumMode ModeOfPrefix(wchar_t Ch) {
  switch (Ch) {
    case L'$': return nmHex;
    case L'%': return nmOctal;
    case L'!': return nmBin;
    default: return nmDecimal;
  }
}

// Judges the character alone, not its place in the text: a second "$" passes here and is left to
// the parsing in Value.
bool InCharSet(TNumMode Mode, wchar_t Key) {
  switch (Mode) {
    case nmHex:
      return Key == L'$' || (Key >= L'0' && Key <= L'9') || (Key >= L'A' && Key <= L'F') || (Key >= L'a' && Key <= L'f');
    case nmOctal: return Key == L'%' || (Key >= L'0' && Key <= L'7');
    case nmBin: return Key == L'!' || Key == L'0' || Key == L'1';
    default: return Key == L' ' || Key == L'+' || Key == L'-' || (Key >= L'0' && Key <= L'9');
  }
}

// Value in Mode to at least Digits digits, grouped, with the prefix.
std::wstring FormatIn(TNumMode Mode, int64_t Value, int Digits, int GroupDigits, bool Prefix) {
  std::wstring s;
  switch (Mode) {
    // The three non-decimal systems write the low 32 bits, so -1 gives FFFFFFFF in hexadecimal;
    // the decimal ones receive the full signed value.
    case nmHex: s = IntToHexGrouped(static_cast<uint32_t>(Value), Digits, GroupDigits); break;
    case nmOctal: s = IntToOctGrouped(static_cast<uint32_t>(Value), Digits, GroupDigits); break;
    case nmBin: s = IntToBinGrouped(static_cast<uint32_t>(Value), Digits, GroupDigits); break;
    case nmDecimal: s = IntToDecGrouped(Value, Digits, GroupDigits, false); break;
    case nmZeroDec: s = IntToDecGrouped(Value, Digits, GroupDigits, true); break;
  }
  if (Prefix && kPrefix[Mode]) s.insert(0, 1, kPrefix[Mode]);
  return s;
}

// A range bound as the user types it: decimal, or the mode's prefix and digits.
std::wstring BoundText(int Value, TNumMode Mode) {
  if (Mode == nmDecimal || Mode == nmZeroDec) return IntToStr(Value);
  // Zero digits means no padding, so 255 reads "$FF" and not "$000000FF".
  return FormatIn(Mode, Value, 0, 0, true);
}

const wchar_t SRangeEntry[] = RN_(L"Please enter a number from %s to %s.");

}  // namespace

EUserRangeError::EUserRangeError(int Min, int Max, TNumMode NumMode)
    : EIntError(SafeFormat(LoadResString(SRangeEntry), {BoundText(Min, NumMode), BoundText(Max, NumMode)})) {}

int NumDigits(TNumMode Mode, int Bits) {
  // The upper limit keeps the 64-bit shift below defined: 64 bits count as 63, which still gives
  // 16 hexadecimal digits.
  const int e = std::clamp(Bits, 0, 63);
  // log_base(2^e) + 0.5 is a tie only when log_base(2^e) is a whole number.
  if (e == 0) return 0;
  int k = 0;  // bits per digit
  switch (Mode) {
    case nmHex: k = 4; break;
    case nmOctal: k = 3; break;
    case nmBin: k = 1; break;
    default: {
      // log10(2^e) is never whole: the result is the digit count of 2^e.
      int n = 0;
      for (uint64_t v = uint64_t{1} << e; v; v /= 10) ++n;
      return n;
    }
  }
  // On a tie an odd quotient goes up to the next even number: 32 bits in hexadecimal give 8, but
  // 12 bits give 4 and not 3.
  if (e % k == 0) {
    const int q = e / k;
    return q % 2 == 0 ? q : q + 1;
  }
  return e / k + 1;
}

std::wstring FormatNumber(int64_t Value, const TNumFormat& F) {
  const int bits = F.Bits == 0 ? 32 : F.Bits;
  if (!F.Bytes) {
    int digits = F.Digits;
    // Plain decimal stays unpadded; nmZeroDec is filled up to the width of the bit count, 10
    // digits for 32 bits.
    if (F.NumMode != nmDecimal && digits == 0) digits = NumDigits(F.NumMode, bits);
    return FormatIn(F.NumMode, Value, digits, F.GroupDigits, F.Prefix);
  }
  std::wstring out;
  int64_t v = Value;
  // Takes the lowest byte first and puts each further one in front. The count rounds up, so 9 bits
  // make two groups; 258 in 16 bits and hexadecimal becomes "$01_$02".
  for (int i = 0, n = (bits - 1) / 8 + 1; i < n; ++i) {
    std::wstring b = FormatIn(F.NumMode, v & 0xFF, kByteDigits[F.NumMode], F.GroupDigits, F.Prefix);
    out = i == 0 ? b : b + L"_" + out;
    v /= 256;
  }
  return out;
}

// ---- TCustomNumEdit ----

TCustomNumEdit::TCustomNumEdit(TControl* AParent) : TFilterEdit(AParent) {}

// ---- TNumberEdit ----

TNumberEdit::TNumberEdit(TControl* AParent) : TCustomNumEdit(AParent) { SetCaption(L"0"); }

TNumFormat TNumberEdit::CurrentFormat() const {
  return TNumFormat{FNumMode, FBits, FDigits, FGroupDigits, FPrefix, FBytes};
}

// Besides testing the key this updates FInpNumMd, the mode that Value parses with when prefixes
// are off. With "12" in the edit a typed "$" is refused, because the "1" decides for decimal; with
// all of "12" selected it is accepted and switches to hexadecimal.
bool TNumberEdit::IsValidChar(wchar_t Key) {
  const std::wstring text = Caption();
  const std::wstring trimmed = Trim(text);
  const bool allSelected = !text.empty() && SelLength() >= static_cast<int>(text.size());
  // A key that replaces the whole text decides the number system itself.
  const wchar_t deciding = !trimmed.empty() && !allSelected ? trimmed[0] : Key;
  if (FPrefix) FInpNumMd = ModeOfPrefix(deciding);
  // Codes below 33 are control characters such as backspace, and the space; they pass in every
  // mode.
  const bool ok = Key < 33 || (Key <= 255 && InCharSet(FInpNumMd, Key));
  if (!ok) ErrorBeep();
  return ok;
}

int64_t TNumberEdit::Value() {
  std::wstring s = Trim(Caption());
  // A lone sign or prefix is a number being typed.
  if (s.empty() || (s.size() == 1 && (s[0] == L'+' || s[0] == L'-' || (FPrefix && ModeOfPrefix(s[0]) != nmDecimal))))
    return 0;
  // With prefixes on, the text itself names its system, whatever FNumMode displays: "$1F" in a
  // decimal edit is 31.
  const TNumMode mode = FPrefix ? ModeOfPrefix(s[0]) : FInpNumMd;
  FConvertError = false;
  uint64_t result = 0;
  while (!s.empty()) {
    const std::wstring group = CutNextItem(s, L'_');
    int64_t v = 0;
    bool ok;
    switch (mode) {
      case nmHex: ok = TryHexToInt64(group, v); break;
      case nmOctal: ok = TryOctToInt64(group, v); break;
      case nmBin: ok = TryBinToInt64(group, v); break;
      default: {
        int i = 0;
        ok = TryStrToInt(RemoveSpaces(group), i);
        v = i;
      }
    }
    if (!ok) {
      v = 0;
      ErrorBeep();
      FConvertError = true;
    }
    // Each "_" group is one base-256 digit, so "1_2" gives 1 * 256 + 2 = 258. A failed group adds
    // 0 but keeps its place. Unsigned arithmetic lets a long text wrap instead of overflowing a
    // signed type.
    result = result * 256 + static_cast<uint64_t>(v);
  }
  return static_cast<int64_t>(result);
}

void TNumberEdit::SetValue(int64_t Value) {
  // Compared before FValue is overwritten: formatting the same value again does not mark the edit
  // as modified.
  const bool changed = Value != FValue;
  FValue = Value;
  const std::wstring text = FormatNumber(Value, CurrentFormat());
  SetCaption(text);
  SendMessageW(FHandle, EM_SETSEL, text.size(), text.size());
  if (changed) SetModified(true);
}

void TNumberEdit::IncrementValue(int Delta) {
  // Added as unsigned so that a step past the 64-bit limits wraps, which signed addition leaves
  // undefined. Delta is widened with its sign first, so -1 still subtracts one.
  SetValue(static_cast<int64_t>(static_cast<uint64_t>(FValue) + static_cast<uint64_t>(static_cast<int64_t>(Delta))));
}

void TNumberEdit::SetBits(int Value) {
  if (Value == 0) Value = 32;
  if (Value == FBits) return;
  FBits = Value;
  SetValue(FValue);
}

void TNumberEdit::SetDigits(int Value) {
  if (Value == FDigits) return;
  FDigits = Value;
  SetValue(FValue);
}

void TNumberEdit::SetGroupDigits(int Value) {
  if (Value == FGroupDigits) return;
  FGroupDigits = Value;
  SetValue(FValue);
}

void TNumberEdit::SetPrefix(bool Value) {
  if (Value == FPrefix) return;
  FPrefix = Value;
  SetValue(FValue);
}

void TNumberEdit::SetBytes(bool Value) {
  if (Value == FBytes) return;
  FBytes = Value;
  SetValue(FValue);
}

void TNumberEdit::SetNumMode(TNumMode Value) {
  // Set before the early return, because a typed prefix may have moved the input mode away while
  // FNumMode stayed the same.
  FInpNumMd = Value;
  if (Value == FNumMode) return;
  FNumMode = Value;
  SetValue(FValue);
}

bool TNumberEdit::KeyUp(WORD& Key, TShiftState Shift) {
  const bool r = TCustomNumEdit::KeyUp(Key, Shift);
  // Assigned directly and not through SetValue, which would reformat the text and move the caret
  // during typing. A range edit can therefore hold a value outside its range until it is left.
  FValue = Value();
  return r;
}

void TNumberEdit::DoExit() {
  SetValue(Value());
  TCustomNumEdit::DoExit();
}

// ---- TRangeEdit ----

TRangeEdit::TRangeEdit(TControl* AParent) : TNumberEdit(AParent) {}

void TRangeEdit::SetValue(int64_t Value) {
  // Equal bounds mean that there is no range, so the value passes unclamped.
  if (FMinValue != FMaxValue) {
    if (Value < FMinValue) Value = FMinValue;
    else if (Value > FMaxValue) Value = FMaxValue;
  }
  FAccepted = Value;
  TNumberEdit::SetValue(Value);
}

void TRangeEdit::DropRefusedEntry() {
  const int64_t typed = Value();
  // With 0..100 and 10 accepted, a typed 500 becomes 10 again. An entry within the range keeps its
  // text.
  if (FRangeCheck && FMinValue != FMaxValue && (typed < FMinValue || typed > FMaxValue)) SetValue(FAccepted);
  FRangeError = false;
}

void TRangeEdit::SetMinValue(int64_t Value) {
  FMinValue = Value;
  SetValue(FValue);
}

void TRangeEdit::SetMaxValue(int64_t Value) {
  FMaxValue = Value;
  SetValue(FValue);
}

void TRangeEdit::CheckEntry() {
  FValue = Value();
  FRangeError = FRangeCheck && FMinValue != FMaxValue && (FValue < FMinValue || FValue > FMaxValue);
  if (FRangeError) {
    ErrorBeep();
    // Must come before the throw, which ends the method.
    SetFocus();
    throw EUserRangeError(static_cast<int>(FMinValue), static_cast<int>(FMaxValue), FNumMode);
  }
}

void TRangeEdit::DoExit() {
  // A refused entry throws here, so FAccepted keeps the earlier value for DropRefusedEntry. With
  // RangeCheck off nothing is thrown and SetValue clamps the entry: 500 in 0..100 becomes 100.
  CheckEntry();
  SetValue(FValue);
  TNumberEdit::DoExit();
}

// ---- TNumUpDown ----

TNumUpDown::TNumUpDown(TControl* AParent) : TCustomContainer(AParent, WS_VISIBLE) { SetBounds(0, 0, 16, 21); }

TNumUpDown::~TNumUpDown() {
  if (GetCapture() == FHandle) ReleaseCapture();
}

TCustomNumEdit* TNumUpDown::Bound() const {
  // FAssociate is a plain pointer that may outlive its edit. It is only compared with the parent's
  // controls here, and callers use the result of Bound instead of the field.
  if (!FAssociate || !Parent()) return nullptr;
  const auto& siblings = Parent()->Controls();
  return std::find(siblings.begin(), siblings.end(), FAssociate) != siblings.end() ? FAssociate : nullptr;
}

void TNumUpDown::SetAssociate(TCustomNumEdit* Value) {
  if (Value && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* other = dynamic_cast<TNumUpDown*>(c);
      if (other && other != this && other->Bound() == Value)
        throw Exception(Format(LoadResString(SUDAssociated), {Value->Name, other->Name}));
    }
  }
  // Reached only after the search for another holder, so a raised exception leaves the old binding
  // in place. An edit of a different parent ends up as no binding.
  FAssociate = nullptr;
  if (Value && Value->Parent() == Parent()) {
    FAssociate = Value;
    Align();
  }
}

void TNumUpDown::SetAlignButton(TUDAlignButton Value) {
  if (Value == FAlignButton) return;
  FAlignButton = Value;
  Align();
}

void TNumUpDown::Align() {
  TCustomNumEdit* edit = Bound();
  if (!edit) return;
  const TRect r = edit->BoundsRect();
  const TForm* form = ParentForm();
  // 16 pixels at 96 dpi, for example 24 at 144 dpi.
  const int w = MulDiv(16, form ? form->PixelsPerInch() : 96, 96);
  SetBounds(FAlignButton == udRight ? r.Right : r.Left - w, r.Top, w, r.Height());
}

void TNumUpDown::SetEnabled(bool Value) {
  TCustomContainer::SetEnabled(Value);
  Invalidate();
}

TRect TNumUpDown::UpRect() const {
  const TRect c = ClientRect();
  // Overlaps DownRect by one row, where the two frames share a line: a client height of 21 gives
  // rows 0 to 10 here and 10 to 20 below. Mouse handling tests this one first.
  return TRect(0, 0, c.Width(), c.Height() / 2 + 1);
}

TRect TNumUpDown::DownRect() const {
  const TRect c = ClientRect();
  return TRect(0, c.Height() / 2, c.Width(), c.Height());
}

void TNumUpDown::StepUp() {
  // The edit steps before the event fires, so a handler finds the new value. The event also fires
  // without a bound edit.
  if (TCustomNumEdit* edit = Bound()) edit->IncrementValue(FIncrement);
  if (OnUpClick) OnUpClick(this);
}

void TNumUpDown::StepDown() {
  if (TCustomNumEdit* edit = Bound()) edit->IncrementValue(-FIncrement);
  if (OnDownClick) OnDownClick(this);
}

bool TNumUpDown::KeyDown(WORD& Key, TShiftState Shift) {
  if (!TCustomContainer::KeyDown(Key, Shift)) return false;
  switch (Key) {
    case VK_ADD:
    case VK_OEM_PLUS:
      StepUp();
      return false;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      StepDown();
      return false;
  }
  return true;
}

LRESULT TNumUpDown::WndProc(UINT Msg, WPARAM W, LPARAM L) {
  // Read as signed, since a captured mouse reports negative positions left of or above the
  // control.
  const TPoint p(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A quick second click is a click of its own.
      if (Enabled()) {
        if (UpRect().Contains(p)) FUpState = bsDown;
        else if (DownRect().Contains(p)) FDownState = bsDown;
        // Capture brings the release here even when the mouse has left the control, so that the
        // arrow does not stay pressed.
        SetCapture(FHandle);
        Invalidate();
      }
      return TCustomContainer::WndProc(WM_LBUTTONDOWN, W, L);
    case WM_LBUTTONUP: {
      if (GetCapture() == FHandle) ReleaseCapture();
      const bool up = FUpState == bsDown && UpRect().Contains(p);
      const bool down = !up && FDownState == bsDown && DownRect().Contains(p);
      // Cleared after both results are taken and before the step runs, so an exception from a
      // handler cannot leave an arrow drawn as pressed.
      FUpState = FDownState = bsUp;
      Invalidate();
      if (up) StepUp();
      if (down) StepDown();
      return TCustomContainer::WndProc(Msg, W, L);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SIZE:
      Invalidate();
      break;
  }
  return TCustomContainer::WndProc(Msg, W, L);
}

void TNumUpDown::Paint(TCanvas& Canvas) {
  const bool enabled = Enabled();
  const TStyle& st = StyleServices();
  auto arrow = [&](const TRect& R, UINT Kind, TButtonState State) {
    if (st.IsSystem) {
      RECT larger{R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1};
      UINT flags = Kind | DFCS_FLAT;
      if (State == bsDown) flags |= DFCS_PUSHED;
      if (!enabled) flags |= DFCS_INACTIVE;
      DrawFrameControl(Canvas.Handle(), &larger, DFC_SCROLL, flags);
    } else {
      // The frame control knows only the system colours: the arrow in the style's.
      Canvas.BrushColor = st.Color(State == bsDown ? scButtonPressed : scButtonNormal);
      Canvas.FillRect(R);
      // A width of 16 gives h = 4: a triangle 8 wide and 4 high around the centre. The tip takes h
      // - h / 2, so that an odd h keeps its full height.
      const int cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2, h = std::max(1, R.Width() / 4);
      const int dir = Kind == DFCS_SCROLLUP ? -1 : 1;
      Canvas.BrushColor = Canvas.PenColor = st.FontColor(enabled ? sfButtonTextNormal : sfButtonTextDisabled);
      Canvas.Polygon({TPoint(cx - h, cy - dir * h / 2), TPoint(cx + h, cy - dir * h / 2), TPoint(cx, cy + dir * (h - h / 2))});
    }
    Canvas.PenColor = StyledSystemColor(enabled ? clBtnShadow : clActiveBorder);
    Canvas.FrameRect(R);
  };
  arrow(UpRect(), DFCS_SCROLLUP, FUpState);
  arrow(DownRect(), DFCS_SCROLLDOWN, FDownState);
  if (Focused()) Canvas.DrawFocusRect(ClientRect());
}
