/*
 * Drives a tracking tooltip: the window is created once with a single tool, and each showing sends
 * it new colours, text and place before switching it on. ShowHint either calls Activate at once or
 * starts a one-shot timer that does; HideHint stops the timer and switches the tool off.
 */
#include "platform/rtl/Win.h"
#include "platform/forms/BalloonHint.h"

namespace {

constexpr UINT_PTR ToolId = 1;

// Owner and ToolId together name the tool, so each message has to carry the same pair. The result
// points into Text, which must live until the message has been sent.
TOOLINFOW ToolOf(HWND Owner, std::wstring* Text) {
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = Owner;
  ti.uId = ToolId;
  ti.lpszText = Text ? Text->data() : nullptr;
  return ti;
}

}  // namespace

TBalloonHint::TBalloonHint(TControl* AOwner) : TComponent(AOwner), FControl(AOwner) {
  FHandle = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FControl->Handle(), nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  std::wstring empty;
  TOOLINFOW ti = ToolOf(FControl->Handle(), &empty);
  SendMessageW(FHandle, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // A width makes the tooltip break lines at line breaks.
  SendMessageW(FHandle, TTM_SETMAXTIPWIDTH, 0, 600);
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->OnTimer = [this](TObject*) {
    // Stopped first, so the timer fires once for each ShowHint.
    FTimer->SetEnabled(false);
    Activate();
  };
}

TBalloonHint::~TBalloonHint() {
  if (FHandle) DestroyWindow(FHandle);
}

void TBalloonHint::ShowHint(TPoint Pos, const std::wstring& Text) {
  FPos = Pos;
  FText = Text;
  FTimer->SetEnabled(false);
  // A balloon already on screen changes at once; waiting would leave the old text at the old
  // place.
  if (FDelay == 0 || Showing()) {
    Activate();
    return;
  }
  FTimer->SetInterval(FDelay);
  FTimer->SetEnabled(true);
}

void TBalloonHint::HideHint() {
  FTimer->SetEnabled(false);
  TOOLINFOW ti = ToolOf(FControl->Handle(), nullptr);
  SendMessageW(FHandle, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
}

bool TBalloonHint::Showing() const { return IsWindowVisible(FHandle) != FALSE; }

void TBalloonHint::Activate() {
  // The balloon takes the colours of hints in the active style.
  const TStyle& st = StyleServices();
  SendMessageW(FHandle, TTM_SETTIPBKCOLOR, ColorToRGB(st.SystemColor(clInfoBk)), 0);
  SendMessageW(FHandle, TTM_SETTIPTEXTCOLOR, ColorToRGB(st.SystemColor(clInfoText)), 0);
  // Text and place are set before the tool is activated, so the balloon does not flash up with the
  // previous ones.
  TOOLINFOW ti = ToolOf(FControl->Handle(), &FText);
  SendMessageW(FHandle, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(FHandle, TTM_TRACKPOSITION, 0, MAKELPARAM(FPos.X, FPos.Y));
  SendMessageW(FHandle, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
}
