/*
 * Shows message boxes and compares what came up with expected captions, buttons, results, timing,
 * size and drawing. Where a box is shown modally, RunBox queues a handler, makes the blocking
 * call, copies the box's state into a TSeen and has the box ended. Two tests install a hook
 * instead, which records each call and supplies the answer. A modal handler must be in place
 * before the call that shows the box, and must set a result or trigger one, or that call has
 * nothing to end it.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/rtl/SysUtils.h"
#include "tools/testsupport/ScopedHook.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What a shown box looked like.
struct TSeen {
  std::wstring Caption, Text;
  bool Icon = false;
  std::wstring Left, Center, Close;  // captions of the visible buttons ("" when hidden)
  // Read from hidden buttons too, so a value here means something only when the matching caption
  // is not empty.
  int LeftResult = 0, CenterResult = 0, CloseResult = 0;
  std::wstring Default;  // caption of the default button
  bool TimerOn = false;
  unsigned Interval = 0;
};

// Copies plain values out of the live box, so a test can compare them after the modal call has
// returned.
TSeen Inspect(TShowMsgDialog& D) {
  TSeen s;
  s.Caption = D.Caption();
  s.Text = D.stInfo->Caption();
  s.Icon = D.imgIcon->Visible();
  // A hidden button reads as "", which lets a table row state that a button is absent.
  auto cap = [](TBitBtn* B) { return B->Visible() ? B->Caption() : std::wstring(); };
  s.Left = cap(D.btLeft);
  s.Center = cap(D.btCenter);
  s.Close = cap(D.btClose);
  s.LeftResult = D.btLeft->ModalResult;
  s.CenterResult = D.btCenter->ModalResult;
  s.CloseResult = D.btClose->ModalResult;
  // A box can lack a default button, for example mdtConfirmRetry asked for mbYes; the null check
  // turns that into "".
  s.Default = D.DefaultButton() ? D.DefaultButton()->Caption() : L"";
  s.TimerOn = D.Timer->Enabled();
  s.Interval = D.Timer->Interval();
  return s;
}

// The cast is to a reference, so a form of another type throws std::bad_cast instead of giving a
// null pointer.
TShowMsgDialog& Box(TForm& F) { return dynamic_cast<TShowMsgDialog&>(F); }

// Runs Show with a handler that inspects the box, then ends it with Finish.
template <class TShow>
int RunBox(TSeen& Seen, TShow Show, std::function<void(TShowMsgDialog&)> Finish = nullptr) {
  // Pushed before Show runs, since Show blocks until the box has a result. Seen is filled through
  // a reference; Finish is copied into the handler. Inspect comes first because Finish may change
  // or close the box. A given Finish must end the box itself; without one the result is mrAbort,
  // which no button in these tests carries.
  PushModalHandler([&Seen, Finish](TForm& F) {
    Seen = Inspect(Box(F));
    if (Finish) Finish(Box(F));
    else F.ModalResult = mrAbort;
  });
  return Show();
}

// Posts rather than sends, so the key is handled only once messages are pumped, after the calling
// code has gone on. The key-up value holds repeat count 1 plus the two top bits that mark a key
// being released.
void PressKey(HWND Wnd, WORD Key) {
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  PostMessageW(Wnd, WM_KEYUP, Key, 0xC0000001);
}

TEST(MsgDialogs, TheNineTypes) {
  // DefButton counts only where the type offers that button: mdtConfirm with mbNo moves the
  // default to "&No", and mdtConfirmRetry with mbYes matches nothing and leaves no default. The
  // types with a lone "&Close" make it the default although mbYes is passed.
  const struct {
    TMsgDialogType Type;
    TMsgDlgBtn DefButton;
    const wchar_t* Caption;
    bool Icon;
    const wchar_t *Left, *Center, *Close;
    int LeftResult, CenterResult, CloseResult;
    const wchar_t* Default;
  } cases[] = {
      {mdtInformation, mbYes, L"Information", true, L"", L"", L"&Close", 0, 0, mrCancel, L"&Close"},
      {mdtWarning, mbYes, L"Warning", true, L"", L"", L"&Close", 0, 0, mrCancel, L"&Close"},
      {mdtError, mbYes, L"Error", true, L"", L"", L"&Close", 0, 0, mrCancel, L"&Close"},
      {mdtConfirm, mbYes, L"Confirm", true, L"", L"&Yes", L"&No", 0, mrYes, mrNo, L"&Yes"},
      {mdtConfirm, mbNo, L"Confirm", true, L"", L"&Yes", L"&No", 0, mrYes, mrNo, L"&No"},
      {mdtConfirmError, mbYes, L"Error", true, L"", L"&Yes", L"Cancel", 0, mrOk, mrCancel, L"&Yes"},
      {mdtConfirmRetry, mbRetry, L"Error", true, L"", L"&Retry", L"Cancel", 0, mrRetry, mrCancel, L"&Retry"},
      {mdtConfirmRetry, mbYes, L"Error", true, L"", L"&Retry", L"Cancel", 0, mrRetry, mrCancel, L""},
      {mdtConfirmCancel, mbYes, L"Confirm", true, L"", L"&Yes", L"Cancel", 0, mrYes, mrCancel, L"&Yes"},
      {mdtConfirmYesNo, mbNo, L"Confirm", true, L"&Yes", L"&No", L"Cancel", mrYes, mrNo, mrCancel, L"&No"},
      {mdtCustom, mbYes, L"", false, L"", L"", L"", 0, 0, 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    TSeen s;
    const int r = RunBox(s, [&] { return ShowMessageBox(DefaultDialogPos, L"Some text", 0, c.Type, c.DefButton, dmActiveForm); });
    EXPECT_EQ(r, mrAbort);
    EXPECT_EQ(s.Caption, c.Caption);
    EXPECT_EQ(s.Text, L"Some text");
    EXPECT_EQ(s.Icon, c.Icon);
    EXPECT_EQ(s.Left, c.Left);
    EXPECT_EQ(s.Center, c.Center);
    EXPECT_EQ(s.Close, c.Close);
    // The result of a hidden button is not compared; the 0 in such a row is only a filler.
    if (*c.Left) {
      EXPECT_EQ(s.LeftResult, c.LeftResult);
    }
    if (*c.Center) {
      EXPECT_EQ(s.CenterResult, c.CenterResult);
    }
    if (*c.Close) {
      EXPECT_EQ(s.CloseResult, c.CloseResult);
    }
    EXPECT_EQ(s.Default, c.Default);
  }
}

TEST(MsgDialogs, CaptionAndTextSplitAtTheFirstBar) {
  TSeen s;
  // A bar with nothing after it still shows a box, with an empty text, unlike the wholly empty
  // string below.
  RunBox(s, [] { return InfoDialog(L"Title|"); });
  EXPECT_EQ(s.Caption, L"Title");
  EXPECT_EQ(s.Text, L"");
  // An empty part before the bar falls back to the caption of the type, and later bars stay in the
  // text.
  RunBox(s, [] { return ErrorDialog(L"|Text|with bar"); });
  EXPECT_EQ(s.Caption, L"Error");
  EXPECT_EQ(s.Text, L"Text|with bar");
  // Nothing to show: no box, mrNone, False.
  EXPECT_EQ(InfoDialog(L""), mrNone);
  EXPECT_FALSE(ConfirmDialog(L""));
}

TEST(MsgDialogs, TimerRules) {
  TSeen s;
  RunBox(s, [] { return InfoDialog(L"stays", 0); });
  EXPECT_FALSE(s.TimerOn);
  RunBox(s, [] { return InfoDialog(L"goes", 3); });
  EXPECT_TRUE(s.TimerOn);
  EXPECT_EQ(s.Interval, 3000u);
  // A negative time leaves this box without a timer, while the custom box below, given -1, has the
  // same 3200 ms interval as when MessageDialog gets no time at all.
  RunBox(s, [] { return InfoDialog(L"stays", -2); });
  EXPECT_FALSE(s.TimerOn);
  RunBox(s, [] { return MessageDialog(L"0123456789", mdtCustom); });
  EXPECT_TRUE(s.TimerOn);
  EXPECT_EQ(s.Interval, 3200u);
  RunBox(s, [] { return ShowMessageBox(DefaultDialogPos, L"0123456789", -1, mdtCustom, mbYes, dmActiveForm); });
  EXPECT_EQ(s.Interval, 3200u);
  // Closing by the timer answers cancel.
  EXPECT_EQ(RunBox(s, [] { return InfoDialog(L"goes", 3); }, [](TShowMsgDialog& D) { D.Timer->OnTimer(D.Timer); }),
            mrCancel);
}

TEST(MsgDialogs, Keys) {
  TSeen s;
  // Any key closes a timed box with cancel.
  EXPECT_EQ(RunBox(s, [] { return InfoDialog(L"timed", 5); }, [](TShowMsgDialog& D) { PressKey(D.stInfo->Handle(), 'A'); }),
            mrCancel);
  // F11 closes any box with cancel, Enter takes the default button.
  EXPECT_EQ(RunBox(s, [] { return MessageDialog(L"question", mdtConfirm); },
                   [](TShowMsgDialog& D) { PressKey(D.stInfo->Handle(), VK_F11); }),
            mrCancel);
  EXPECT_EQ(RunBox(s, [] { return MessageDialog(L"question", mdtConfirm); },
                   [](TShowMsgDialog& D) { PressKey(D.stInfo->Handle(), VK_RETURN); }),
            mrYes);
  // Starts as the opposite of the expected answer, so the check fails if the assignment never
  // happens. The comma expression stores the bool and hands RunBox a plain 0.
  bool answer = true;
  RunBox(s, [&] { return answer = ConfirmDialogPos(TPoint(100, 100), L"Delete?", mbNo, dmActiveForm), 0; },
         [](TShowMsgDialog& D) { PressKey(D.stInfo->Handle(), VK_RETURN); });
  EXPECT_FALSE(answer);
  EXPECT_EQ(s.Default, L"&No");
  // The "&Yes" of mdtConfirmError answers mrOk.
  EXPECT_EQ(RunBox(s, [] { return MessageDialog(L"go on?", mdtConfirmError); },
                   [](TShowMsgDialog& D) { D.btCenter->Click(); }),
            mrOk);
  bool retry = false;
  RunBox(s, [&] { return retry = RetryDialog(L"again?"), 0; }, [](TShowMsgDialog& D) { D.btCenter->Click(); });
  EXPECT_TRUE(retry);
}

TEST(MsgDialogs, NestedBoxesEachKeepTheirForm) {
  TSeen s;
  int inner = -1;
  // The outer handler is still running when it pushes the second one, so the inner box opens and
  // ends inside it. The outer text is checked after that, which would show a form shared by both
  // boxes, and only then is the outer box closed.
  const int outer = RunBox(s, [] { return InfoDialog(L"outer"); }, [&inner](TShowMsgDialog& D) {
    // A second box while the first one shows (a timer or a wait would do this).
    PushModalHandler([](TForm& F) { Box(F).btClose->Click(); });
    inner = ErrorDialog(L"inner");
    EXPECT_EQ(D.stInfo->Caption(), L"outer");
    D.btClose->Click();
  });
  EXPECT_EQ(inner, mrCancel);
  EXPECT_EQ(outer, mrCancel);
}

TEST(MsgDialogs, HookRecordsAndAnswers) {
  std::vector<TMsgBoxCall> calls;
  // With the hook in place no modal handler is needed: its mrYes is what makes ConfirmDialog
  // return true.
  testsupport::TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    calls.push_back(C);
    return mrYes;
  });
  EXPECT_TRUE(ConfirmDialog(L"Sure?|Really delete?"));
  ErrorDialogPos(TPoint(10, 20), L"Failed", dmMainForm);
  // An exception at a boundary of the forms layer shows in the error box.
  Application->HandleException(std::make_exception_ptr(Exception(L"boundary")));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Caption, L"Sure?");
  EXPECT_EQ(calls[0].Text, L"Really delete?");
  EXPECT_EQ(calls[0].DlgType, mdtConfirm);
  EXPECT_EQ(calls[1].Pos, TPoint(10, 20));
  // ErrorDialogPos takes no button argument; the recorded call carries mbCancel.
  EXPECT_EQ(calls[1].DefButton, mbCancel);
  EXPECT_EQ(calls[1].Monitor, dmMainForm);
  EXPECT_EQ(calls[2].Text, L"boundary");
  EXPECT_EQ(calls[2].DlgType, mdtError);
}

TEST(MsgDialogs, BoxGrowsWithItsText) {
  TSeen s;
  // Despite its name, twoLines takes the height of the box whose text has four lines.
  int shortWidth = 0, longWidth = 0, twoLines = 0, oneLine = 0;
  RunBox(s, [] { return InfoDialog(L"short"); }, [&](TShowMsgDialog& D) {
    shortWidth = D.ClientWidth();
    oneLine = D.ClientHeight();
    D.ModalResult = mrOk;
  });
  RunBox(s, [] { return InfoDialog(std::wstring(200, L'W') + L"\r\nsecond\r\nthird\r\nfourth"); }, [&](TShowMsgDialog& D) {
    longWidth = D.ClientWidth();
    twoLines = D.ClientHeight();
    // The buttons stay in the bottom-right corner.
    EXPECT_EQ(D.btClose->Left() + D.btClose->Width(), D.ClientWidth() - 8);
    EXPECT_EQ(D.btClose->Top() + D.btClose->Height(), D.ClientHeight() - 8);
    D.ModalResult = mrOk;
  });
  EXPECT_GT(longWidth, shortWidth);
  EXPECT_GT(twoLines, oneLine);
}

class THintDialog : public TSuiteDialog {
 public:
  THintDialog() {
    HintKey = true;
    edName = new TEdit(this);
    edName->SetHint(L"The name of the task");
  }
  TEdit* edName;
};

TEST(MsgDialogs, F11ShowsTheHintOfTheFocusedControl) {
  std::vector<TMsgBoxCall> calls;
  testsupport::TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    calls.push_back(C);
    return mrCancel;
  });
  auto d = MakeForm<THintDialog>();
  EXPECT_EQ(d->TextDomain, L"dialogs");
  d->SetActiveControl(d->edName);
  // No modal loop runs here, so the posted key is handled only by the ProcessMessages call that
  // follows.
  PressKey(d->edName->Handle(), VK_F11);
  Application->ProcessMessages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Text, L"The name of the task");
  EXPECT_EQ(calls[0].DlgType, mdtCustom);
}

// A dialog kept and shown again (Show runs the construction steps each
// time) scales its pictures to the monitor once.
TEST(MsgDialogs, PicturesScaledOnceOverRepeatedShows) {
  // Keeps the real monitor's data and changes only the resolution, to 144, which is 1.5 times the
  // usual 96.
  class TScreen144 : public TScreen {
   public:
    TMonitor MonitorFromWindow(HWND Wnd) const override {
      TMonitor m = TScreen::MonitorFromWindow(Wnd);
      m.PixelsPerInch = 144;
      return m;
    }
  } screen144;
  // Screen is a global pointer and screen144 a local object, so the old value must be back before
  // the test returns. A check that returns early, such as ASSERT, would skip the restore. The
  // inner block destroys the form while the replacement is still in place.
  TScreen* const kept = Screen;
  Screen = &screen144;
  {
    auto d = MakeForm<TShowMsgDialog>();
    for (int show = 0; show < 3; ++show) {
      d->Show();
      d->Hide();
      // 48 is 32 scaled once by 1.5, and 24 is 16 scaled once. Scaling again on the second show
      // would give 72 and 36.
      EXPECT_EQ(d->ilIcons->Width(), 48) << show;
      EXPECT_EQ(d->ilGlyphs->Width(), 24) << show;
    }
  }
  Screen = kept;
}

TEST(MsgDialogs, Screenshots) {
  for (bool dark : {false, true}) {
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    const std::wstring name = dark ? L"msgbox-dark" : L"msgbox-light";
    testsupport::TSnapshot shot;
    uint32_t background = 0;
    TSeen s;
    RunBox(s, [] { return ShowMessageBox(TPoint(50, 50), L"Delete backup task|Do you want to delete the task \"Daily\"?\r\nThe task file stays on disk.", 0, mdtConfirmYesNo, mbYes, dmActiveForm); },
           [&](TShowMsgDialog& D) {
             // The picture has to be taken while the box is up; shot and background live outside
             // the handler for the checks after it closes.
             shot = testsupport::SaveSnapshot(D, name);
             background = shot.Picture.Dominant();
             // Icon, text and the two buttons each show more than background.
             testsupport::ExpectControlsDrawn(shot, D, D, background);
             D.ModalResult = mrOk;
           });
    EXPECT_FALSE(shot.File.empty());
    ASSERT_FALSE(shot.Picture.Empty()) << "no picture of the box";
    testsupport::ExpectStyleBackground(background, dark);
  }
  // The last pass leaves the dark style on, so it is switched off for whatever runs next in the
  // process.
  ApplyDarkStyle(false);
}

}  // namespace
