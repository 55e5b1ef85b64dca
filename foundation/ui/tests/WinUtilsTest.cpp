/*
 * Checks window placement, text measuring, scaling, help texts, power actions and style switching
 * without depending on the real monitors or ending the real session. Placement uses TFakeScreen,
 * whose two monitors have fixed work areas and dpi values, so expected rectangles can be worked
 * out by hand. Power calls go to TPowerDouble, which TPowerFixture hooks in together with a
 * Windows version and an answer for message boxes; the tests then compare the recorded strings.
 * Several tests change one form or the global style step by step, so the order of their statements
 * matters.
 */
#include "platform/rtl/Win.h"
#include "foundation/ui/MsgDialogs.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/FormBuilder.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Monitors side by side: the first at 144 dpi, the second at 96 dpi.
class TFakeScreen : public TScreen {
 public:
  std::vector<TMonitor> Monitors;
  TFakeScreen() {
    TMonitor a;
    a.Handle = reinterpret_cast<HMONITOR>(1);
    a.BoundsRect = TRect(0, 0, 1920, 1080);
    a.WorkareaRect = TRect(0, 0, 1920, 1040);
    a.PixelsPerInch = 144;
    TMonitor b;
    b.Handle = reinterpret_cast<HMONITOR>(2);
    b.BoundsRect = TRect(1920, 0, 3200, 1024);
    b.WorkareaRect = TRect(1920, 0, 3200, 1000);
    b.PixelsPerInch = 96;
    Monitors = {a, b};
  }
  // 1920 is the first column of the second monitor. Points off both screens are given to one of
  // them as well: X = -900 to the first, X = 5000 to the second.
  TMonitor MonitorFromPoint(TPoint P) const override { return P.X >= 1920 ? Monitors[1] : Monitors[0]; }
  // Windows count as being on the second monitor wherever they stand, so centring a form on its
  // own monitor gives coordinates from 1920 up.
  TMonitor MonitorFromWindow(HWND) const override { return Monitors[1]; }
  TMonitor PrimaryMonitor() const override { return Monitors[0]; }
};

TEST(WinUtils, FitIntoWorkArea) {
  // The margins are 20, and 30 at the bottom, at 96 dpi; at 144 dpi they are 30 and 45. First row:
  // 1570 + 400 = 1970 passes 1920, so Left becomes 1920 - 30 - 400 = 1490. Last row: the right
  // edge alone would give 1920 - 30 - 2000 = -110, which the left margin then raises to 30.
  const struct {
    int Left, Top, W, H, WantLeft, WantTop;
  } cases[] = {
      {1570, 100, 400, 300, 1490, 100},   // 50 beyond the right edge at 144 dpi: ends 30 left of it
      {-50, 100, 400, 300, 30, 100},      // left of the left edge
      {100, -10, 400, 300, 100, 30},      // above the top
      {100, 900, 400, 300, 100, 1040 - 300 - 45},
      {2000, 900, 400, 200, 2000, 1000 - 200 - 30},  // the 96-dpi monitor
      {100, 100, 400, 300, 100, 100},     // inside: unchanged
      {100, 100, 2000, 300, 30, 100},     // wider than the area: the left rule wins
  };
  TFakeScreen scr;
  for (const auto& c : cases) {
    int left = c.Left, top = c.Top;
    // Left and top are changed in place, hence the copies above. Height comes before width in this
    // call.
    FitIntoWorkArea(scr, left, top, c.H, c.W);
    EXPECT_EQ(left, c.WantLeft) << c.Left << "," << c.Top;
    EXPECT_EQ(top, c.WantTop) << c.Left << "," << c.Top;
  }
}

TEST(WinUtils, PlaceForm) {
  TFakeScreen scr;
  auto f = MakeForm<TForm>();
  f->SetBounds(2500, 100, 300, 200);
  // The form is not reset between cases, so the second keeps the left edge 2410 set by the first.
  // Centring gives 1920 + (1280 - 300) / 2 = 2410 and (1000 - 200) / 2 = 400. Above puts the
  // bottom edge on the point: 500 - 200 = 300. The last case would end at 3400 and 1100, outside
  // the work area, and is pulled back to the margins.
  const struct {
    TPoint Pos;
    bool Above;
    TRect Want;
  } cases[] = {
      {TPoint(-1, 0), false, TRect(2410, 400, 2710, 600)},  // centred in the work area (dmActiveForm: its own monitor)
      {TPoint(-1, 200), false, TRect(2410, 200, 2710, 400)},  // keeps the left edge
      {TPoint(2100, 500), true, TRect(2100, 300, 2400, 500)},  // above the point
      {TPoint(3100, 900), false, TRect(3200 - 300 - 20, 1000 - 200 - 30, 3200 - 20, 1000 - 30)},
  };
  for (const auto& c : cases) {
    PlaceForm(scr, f.get(), c.Pos, c.Above);
    EXPECT_EQ(f->BoundsRect(), c.Want) << c.Pos.X << "," << c.Pos.Y;
  }
  // Without a main form (-1, -1) centres on the screen as well.
  f->SetBounds(2000, 0, 300, 200);
  PlaceForm(scr, f.get(), DefaultDialogPos, false);
  EXPECT_EQ(f->BoundsRect(), TRect(2410, 400, 2710, 600));
  EXPECT_EQ(f->Position, poDesigned);
}

// A main window at its stored place: inside, it stays there with its stored
// client size; off the screen, it comes back into the work area; a sizeable
// window larger than the work area shrinks to fit it, a fixed one keeps its
// size.
TEST(WinUtils, PlaceMainForm) {
  TFakeScreen scr;
  auto f = MakeForm<TForm>();
  // A stored place holds the client size while BoundsRect includes the frame, so the frame's share
  // is measured here and added to the expected values.
  const int frameW = f->Width() - f->ClientWidth(), frameH = f->Height() - f->ClientHeight();
  // A top edge inside the work area stays, even within the margin, as 10 does. A window too tall
  // at 96 dpi gets 1000 - 20 - 30 = 950 and ends at 960; at 144 dpi it gets 1040 - 30 - 45 = 965
  // and ends at 975. The width 1280 - 2 * 20 = 1240 reaches from 1940 to 3180.
  const struct {
    TWindowPlace Place;
    bool WithSize;
    TFormBorderStyle Border;
    TRect Want;
  } cases[] = {
      {{2100, 50, 500, 400}, true, bsSizeable, TRect(2100, 50, 2100 + 500 + frameW, 50 + 400 + frameH)},
      {{-900, -700, 500, 400}, true, bsSizeable, TRect(30, 30, 30 + 500 + frameW, 30 + 400 + frameH)},
      {{5000, 2000, 500, 400}, true, bsSizeable,
       TRect(3200 - 20 - 500 - frameW, 1000 - 30 - 400 - frameH, 3200 - 20, 1000 - 30)},
      // Larger than the 96-dpi monitor's work area (1280 x 1000): as large
      // as its margins (20, 30 at the bottom) allow.
      {{2000, 10, 3000, 2000}, true, bsSizeable, TRect(1940, 10, 3180, 960)},
      // At 144 dpi the margins are 30 and 45 (the test's screen allows no
      // window wider than itself).
      {{10, 10, 500, 2000}, true, bsSizeable, TRect(10, 10, 10 + 500 + frameW, 975)},
      // A size of 0 keeps the form's.
      {{2100, 50, 0, 0}, true, bsSizeable, TRect(2100, 50, 2100 + 200 + frameW, 50 + 100 + frameH)},
  };
  for (const auto& c : cases) {
    f->SetBorderStyle(c.Border);
    // Set again for each case; the row with a stored size of 0 expects to keep this 200 x 100.
    f->SetClientSize(200, 100);
    PlaceMainForm(scr, f.get(), c.Place, c.WithSize);
    EXPECT_EQ(f->BoundsRect(), c.Want) << c.Place.Left << "," << c.Place.Top;
  }
  // A fixed window keeps its size (its content would be cut) and shows its
  // top left corner; without WithSize the stored size is not applied.
  f->SetBorderStyle(bsSingle);
  // Ending at the right margin, 3180, would put the left edge at 1920 or less, so the left margin
  // decides and the window starts at 1940.
  f->SetClientSize(1260, 300);
  const int width = f->Width(), height = f->Height();
  PlaceMainForm(scr, f.get(), {2500, 100, 900, 900}, false);
  EXPECT_EQ(f->BoundsRect(), TRect(1940, 100, 1940 + width, 100 + height));
  // The counterpart of PlaceMainForm: it returns the window's position with the client size, so
  // 1260 comes back without the frame.
  const TWindowPlace back = MainFormPlace(*f);
  EXPECT_EQ(back.Left, 1940);
  EXPECT_EQ(back.Top, 100);
  EXPECT_EQ(back.Width, 1260);
  EXPECT_EQ(back.Height, 300);
}

TEST(WinUtils, TextMeasures) {
  // A line break is the pair \r\n; a lone \n or \r does not count. The result is the number of
  // pairs plus one, so an empty text is one line and a trailing break opens another.
  EXPECT_EQ(CountLines(L""), 1);
  EXPECT_EQ(CountLines(L"a\r\nb"), 2);
  EXPECT_EQ(CountLines(L"a\r\n"), 2);
  EXPECT_EQ(CountLines(L"a\nb\rc"), 1);
  TFont font;
  const int wide = GetTextWidth(L"a much longer line", font);
  const TSize s = GetTextSize(L"short\r\na much longer line\r\nx", font);
  EXPECT_EQ(s.cx, wide);
  TMeasureCanvas c;
  EXPECT_EQ(s.cy, 3 * c.TextHeight(L"X"));
  EXPECT_EQ(GetMaxTextWidthFont(L"short\r\na much longer line", font), wide);
  TStringList l;
  l.Add(L"x");
  l.Add(L"a much longer line");
  EXPECT_EQ(GetMaxListWidth(l, font), wide);
}

TEST(WinUtils, CornerPointsAndTabStops) {
  auto f = MakeForm<TForm>();
  auto* panel = new TPanel(f.get());
  panel->SetBounds(5, 5, 300, 200);
  auto* b = new TButton(panel);
  b->SetBounds(10, 20, 100, 30);
  // The expected points are the button's place in the panel added to the panel's screen origin:
  // right edge 10 + 100 = 110, bottom edge 20 + 30 = 50. Offsets come on top, so 20 and -5 from
  // the bottom left corner give 30 and 45.
  const TPoint origin = panel->ClientToScreen(TPoint(0, 0));
  EXPECT_EQ(GetTopLeftPos(b), TPoint(origin.X + 10, origin.Y + 20));
  EXPECT_EQ(GetBottomRightPos(b), TPoint(origin.X + 110, origin.Y + 50));
  EXPECT_EQ(GetBottomLeftPosXY(b, 20, -5), TPoint(origin.X + 30, origin.Y + 45));
  EXPECT_EQ(GetTopRightPosOffset(b, TPoint(1, 2)), TPoint(origin.X + 111, origin.Y + 22));

  auto* label = new TLabel(panel);
  auto* ro = new TEdit(panel);
  ro->SetReadOnly(true);
  auto* rw = new TEdit(panel);
  SetStaticTabStops(f.get(), true);
  EXPECT_TRUE(label->TabStop());
  EXPECT_TRUE(ro->TabStop());
  SetStaticTabStops(f.get(), false);
  EXPECT_FALSE(label->TabStop());
  EXPECT_FALSE(ro->TabStop());
  EXPECT_TRUE(rw->TabStop());
  // The panel's left edge 5, its width 300 and the margin 7 make 312.
  FitClientWidth(f.get(), panel, 7);
  EXPECT_EQ(f->ClientWidth(), 312);

  // Hints of every control below a form, however deep.
  auto* inner = new TPanel(panel);
  auto* button = new TButton(inner);
  SetControlsShowHint(f.get(), false);
  EXPECT_FALSE(panel->ShowHint || inner->ShowHint || button->ShowHint);
  SetControlsShowHint(f.get(), true);
  EXPECT_TRUE(panel->ShowHint && inner->ShowHint && button->ShowHint);
}

TEST(WinUtils, RescalingPictures) {
  auto f = MakeForm<TForm>();
  auto* bb = new TBitBtn(f.get());
  bb->Glyph().SetSize(16, 16);
  auto* owner = new TComboBox(f.get(), csOwnerDrawFixed);
  // An owner-drawn box has its item height scaled: 17 * 110 / 96 = 19.48, so 19 below. The plain
  // box keeps its height, which is read here before the scaling.
  owner->SetItemHeight(17);
  auto* plain = new TComboBox(f.get(), csDropDown);
  const int plainHeight = plain->ItemHeight();
  TImageList il(16, 16);
  TBitmap pic(16, 16);
  std::fill(pic.Pixels(), pic.Pixels() + 16 * 16, 0xFF0000u);
  il.Add(pic);
  il.Add(pic);

  // 110 dpi is below 120 %: pictures stay, item heights follow.
  ScaleGlyphs(f.get(), 96, 110);
  ScaleImageList(il, 96, 110);
  ScaleComboItemHeights(f.get(), 96, 110);
  EXPECT_EQ(bb->Glyph().Width(), 16);
  EXPECT_EQ(il.Width(), 16);
  EXPECT_EQ(owner->ItemHeight(), 19);
  EXPECT_EQ(plain->ItemHeight(), plainHeight);

  // 144 / 96 = 1.5 is above the limit, so 16 becomes 24. The pictures were left alone at 110 dpi
  // and still have their 96-dpi size, which is why the scaling starts from 96 again.
  ScaleGlyphs(f.get(), 96, 144);
  ScaleImageList(il, 96, 144);
  EXPECT_EQ(bb->Glyph().Width(), 24);
  EXPECT_EQ(bb->Glyph().Height(), 24);
  EXPECT_EQ(il.Width(), 24);
  EXPECT_EQ(il.Height(), 24);
  EXPECT_EQ(il.Count(), 2);
  // The images themselves came along, not only their size.
  TBitmap scaled;
  ASSERT_TRUE(il.GetBitmap(1, scaled));
  // GDI may hold drawing calls back in a batch; GdiFlush completes them before the pixels are read
  // straight from memory.
  GdiFlush();
  // Row 12, column 12 of a picture 24 pixels wide, near its middle. The mask leaves the three
  // colour bytes.
  EXPECT_EQ(scaled.Pixels()[12 * 24 + 12] & 0xFFFFFF, 0xFF0000u);
}

// What F11 tells of a control: a radio group's caption before anything of
// the button itself, a labelled edit's hint before its label, an edit's text
// hint before its hint.
TEST(WinUtils, ControlHelpText) {
  auto f = MakeForm<TForm>();
  auto* rg = Make<TRadioGroup>(f.get(), {.Caption = L"Log file"});
  rg->SetItems({L"Short", L"Long"});
  rg->Button(1)->SetHint(L"more lines");
  auto* gb = Make<TGroupBox>(f.get(), {.Caption = L"Password"});
  auto* rb = Make<TRadioButton>(gb, {.Caption = L"Fixed", .Hint = L"a fixed password"});
  auto* leLabel = Make<TLabeledEdit>(f.get(), {.Caption = L"Name:"});
  auto* leHint = Make<TLabeledEdit>(f.get(), {.Caption = L"Folder:", .Hint = L"where it goes"});
  leHint->SetTextHint(L"not this");
  auto* edText = Make<TEdit>(f.get(), {.Hint = L"not this"});
  edText->SetTextHint(L"the password");
  auto* edHint = Make<TEdit>(f.get(), {.Hint = L"the user"});
  auto* bt = Make<TButton>(f.get(), {.Caption = L"Go", .Hint = L"Start now"});
  auto* cb = Make<TCheckBox>(f.get(), {.Caption = L"Quiet"});
  // The button in the plain group box answers with its own hint, unlike the one in the radio
  // group, which answers with the group's caption. A check box with a caption alone gives an empty
  // text, and so does a null control.
  const struct {
    const TControl* Control;
    std::wstring Text;
  } cases[] = {{rg->Button(1), L"Log file"}, {rb, L"a fixed password"}, {leLabel, L"Name:"},
               {leHint, L"where it goes"},   {edText, L"the password"},   {edHint, L"the user"},
               {bt, L"Start now"},            {cb, L""},                  {nullptr, L""}};
  for (const auto& c : cases) EXPECT_EQ(ControlHelpText(c.Control), c.Text) << c.Text;

  // The focused control of the form is the one asked about.
  f->SetActiveControl(edHint);
  EXPECT_EQ(FocusedHelpText(*f), L"the user");
}

TEST(WinUtils, CodePageList) {
  EXPECT_EQ(CodePageDisplayName(L"1252  (ANSI - Latin I)"), L"ANSI - Latin I");
  EXPECT_EQ(CodePageDisplayName(L"65001 (UTF-8)"), L"UTF-8");
  TStringList list;
  ASSERT_TRUE(GetCodePageList(list, L"Automatic"));
  ASSERT_GT(list.Count(), 2);
  EXPECT_EQ(list[0], L" Automatic");
  // The objects carry the code page number cast to a pointer and must not be dereferenced; the
  // added first entry has null there.
  EXPECT_EQ(list.Objects(0), nullptr);
  bool found = false;
  for (int i = 1; i < list.Count(); ++i) {
    if (reinterpret_cast<uintptr_t>(list.Objects(i)) == 1252) {
      found = true;
      EXPECT_NE(list[i].find(L" - (1252)"), std::wstring::npos) << list[i];
    }
  }
  EXPECT_TRUE(found);
}

// ---- power actions ----

class TPowerDouble : public TPowerApi {
 public:
  std::vector<std::wstring> Calls;
  // The tests use {true, false} for a refused privilege and {false, false} for a missing token.
  // Result has no effect on this request, as it does not go through Record.
  TPrivilegeResult Privilege{true, true};
  bool Result = true;
  TPrivilegeResult EnablePrivilege(const std::wstring& Name) override {
    Calls.push_back(L"privilege " + Name);
    return Privilege;
  }
  bool ExitSession(UINT Flags, DWORD Reason) override {
    return Record(L"exit " + std::to_wstring(Flags) + L" " + std::to_wstring(Reason));
  }
  bool InitiateShutdown(bool Restart, DWORD Reason) override {
    return Record(std::wstring(L"shutdown ") + (Restart ? L"restart " : L"") + std::to_wstring(Reason));
  }
  bool SetSuspendState(bool Hibernate, bool ForceCritical, bool DisableWakeEvent) override {
    // Each flag becomes the digit 0 or 1 in parameter order, so hibernating without the other two
    // reads "suspend 100".
    return Record(L"suspend " + std::to_wstring(Hibernate) + std::to_wstring(ForceCritical) +
                  std::to_wstring(DisableWakeEvent));
  }

 private:
  // A failing call leaves the system's code, as the real one does.
  bool Record(const std::wstring& Call) {
    Calls.push_back(Call);
    if (!Result) SetLastError(ERROR_ACCESS_DENIED);
    return Result;
  }
};

// Members are built in this order and destroyed in reverse, so the hooks must stay behind Api,
// Boxes and Answer: they refer to them and have to go first. The box hook reads Answer when a box
// is shown, which lets a test change it between calls.
struct TPowerFixture : testing::Test {
  TPowerDouble Api;
  std::vector<std::wstring> Boxes;
  int Answer = mrYes;
  testsupport::TScopedHook PowerHook{SetPowerApi, &Api};
  testsupport::TScopedHook VersionHook{SetWinVersion, TWinVersion{VER_PLATFORM_WIN32_NT, 6, 1, 7601}};
  testsupport::TScopedHook BoxHook{SetMsgBoxHook, [this](const TMsgBoxCall& C) {
                                     Boxes.push_back(C.Text);
                                     return Answer;
                                   }};
};

TEST_F(TPowerFixture, LogOffAsTheProgramsCallIt) {
  // An empty question shows no box and goes straight on. The privilege is requested before the
  // exit call, and the reason 0x80000000 is recorded in decimal as 2147483648.
  EXPECT_TRUE(ExitWindowsConfirm(L"", 16, 0x80000000));
  EXPECT_EQ(Api.Calls, (std::vector<std::wstring>{L"privilege SeShutdownPrivilege", L"exit 16 2147483648"}));
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(TPowerFixture, ConfirmationAndPrivilegeDecide) {
  Answer = mrNo;
  EXPECT_FALSE(ExitWindowsConfirm(L"Log off now?", 16, 0));
  EXPECT_FALSE(InitiateShutdownConfirm(L"Shut down now?", false, 0));
  EXPECT_TRUE(Api.Calls.empty());
  EXPECT_EQ(Boxes, (std::vector<std::wstring>{L"Log off now?", L"Shut down now?"}));

  Answer = mrYes;
  Api.Privilege = {true, false};  // the privilege is refused
  EXPECT_FALSE(InitiateShutdownConfirm(L"Shut down now?", true, 5));
  // The single call is the privilege request itself; after a refusal the shutdown is not tried.
  EXPECT_EQ(Api.Calls.size(), 1u);

  Api.Calls.clear();
  Api.Privilege = {false, false};  // no token: go on
  EXPECT_TRUE(InitiateShutdownConfirm(L"", true, 5));
  EXPECT_EQ(Api.Calls.back(), L"shutdown restart 5");

  Api.Calls.clear();
  // VER_PLATFORM_WIN32_WINDOWS stands for the Windows 9x line, which has no such privileges, so
  // the function succeeds without a call.
  SetWinVersion(TWinVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0});
  EXPECT_TRUE(EnableShutdownPrivilege());
  EXPECT_TRUE(Api.Calls.empty());
}

// The power step of an unattended run: the one call each mode makes, with no
// question before it, what a run log announces, and a failure reported with
// the system's detail.
TEST_F(TPowerFixture, PowerStepAfterAnUnattendedRun) {
  // A down mode goes before a suspend mode: dmShutdown with smHibernate shuts down, and the
  // suspend mode acts in the dmNone rows. The announcement is chosen separately: dmHybrid with
  // smStandby shuts down yet announces standby, and dmPowerOff announces nothing.
  const struct {
    TDownMode Down;
    TSuspendMode Suspend;
    std::wstring Call, Announcement;
  } cases[] = {
      {dmLogOff, smNone, L"exit 16 2147483648", L"The user will be logged off!"},
      {dmShutdown, smHibernate, L"shutdown 2147483648", L"The system will be shut down!"},
      {dmRestart, smNone, L"shutdown restart 2147483648", L"The system will be restarted!"},
      {dmPowerOff, smStandby, L"shutdown 2147483648", L""},
      {dmHybrid, smStandby, L"shutdown 2147483648", L"The system will enter the standby state!"},
      {dmNone, smStandby, L"suspend 000", L"The system will enter the standby state!"},
      {dmNone, smHibernate, L"suspend 100", L"The system will enter the hibernate state!"},
      {dmNone, smNone, L"", L""},
  };
  testsupport::TRecorder user;
  for (const auto& c : cases) {
    Api.Calls.clear();
    RunPowerStep(c.Down, c.Suspend, user);
    // Privilege requests are taken out, so a row needs to name just the power call.
    std::erase_if(Api.Calls, [](const std::wstring& Call) { return Call == L"privilege SeShutdownPrivilege"; });
    EXPECT_EQ(Api.Calls, c.Call.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.Call}) << c.Call;
    EXPECT_EQ(PowerStepAnnouncement(c.Down, c.Suspend), c.Announcement) << c.Call;
  }
  EXPECT_TRUE(user.Reports.empty());
  EXPECT_TRUE(Boxes.empty());

  // From here on Record fails with ERROR_ACCESS_DENIED. The expected detail comes from
  // SystemErrorText for the same code, so the comparison does not depend on the language of
  // Windows.
  Api.Result = false;
  RunPowerStep(dmRestart, smNone, user);
  RunPowerStep(dmNone, smHibernate, user);
  const std::wstring detail = L"\r\n" + SystemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_EQ(user.Texts(mdtError), (std::vector<std::wstring>{L"  *** Error on shutting down or logging off!" + detail,
                                                              L"  *** Error on suspending system!" + detail}));
}

TEST_F(TPowerFixture, Suspend) {
  EXPECT_TRUE(EnterSuspendState(true, false, false));
  Api.Result = false;
  EXPECT_FALSE(EnterSuspendState(false, false, false));
  // The failed call is listed too, because Record stores the string before it looks at Result.
  EXPECT_EQ(Api.Calls, (std::vector<std::wstring>{L"suspend 100", L"suspend 000"}));
}

// ---- style ----

class TStyleCountForm : public TForm {
 public:
  int Changes = 0;
  void StyleChanged() override {
    ++Changes;
    TForm::StyleChanged();
  }
};

TEST(StyleUtils, DarkModeValue) {
  // The process ID in the name keeps test runs side by side from sharing a key.
  const std::wstring key = L"Software\\FormsTest" + std::to_wstring(GetCurrentProcessId());
  EXPECT_FALSE(IsDarkModeKey(HKEY_CURRENT_USER, key));
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  EXPECT_FALSE(IsDarkModeKey(HKEY_CURRENT_USER, key));
  DWORD v = 0;
  // A missing key and a key without this value have both counted as light; 0 here means dark and 1
  // light.
  RegSetValueExW(k, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof(v));
  EXPECT_TRUE(IsDarkModeKey(HKEY_CURRENT_USER, key));
  v = 1;
  RegSetValueExW(k, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof(v));
  EXPECT_FALSE(IsDarkModeKey(HKEY_CURRENT_USER, key));
  RegCloseKey(k);
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

TEST(StyleUtils, SwitchingByName) {
  std::vector<std::wstring> errors;
  testsupport::TScopedHook hook(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    errors.push_back(C.Text);
    return mrCancel;
  });
  auto f = MakeForm<TStyleCountForm>();
  EXPECT_EQ(LightStyleName, L"Windows");
  SetDarkStyleName(L"Windows10 Dark");
  EXPECT_EQ(LightStyleName, StartStyleName);
  // Under the system style colours pass through: the given clRed and clBtnFace itself come back.
  // After the switch the style's own colours take their place.
  EXPECT_EQ(StyledColor(scListView, clRed), clRed);
  EXPECT_EQ(StyledSystemColor(clBtnFace), clBtnFace);

  ApplyDarkStyle(true);
  EXPECT_EQ(f->Changes, 1);
  EXPECT_EQ(StyleServices().Name, L"Windows10 Dark");
  EXPECT_EQ(StyledColor(scListView, clRed), StyleServices().Color(scListView));
  EXPECT_NE(StyledSystemColor(clBtnFace), clBtnFace);
  // The same name in other case: no switch.
  SetDarkStyleName(L"WINDOWS10 dark");
  ApplyDarkStyle(true);
  EXPECT_EQ(f->Changes, 1);
  // A style that does not exist is reported, nothing switches.
  SetDarkStyleName(L"Missing Style");
  ApplyDarkStyle(true);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(f->Changes, 1);
  ApplyDarkStyle(false);
  // The missing style has left the dark one active, so going back to light is a real switch and
  // the second change counted.
  EXPECT_EQ(f->Changes, 2);
  EXPECT_TRUE(StyleServices().IsSystem);
}

TEST(StyleUtils, ColorDistance) {
  // The distance is the root of the mean squared channel difference, rounded: differences of 3, 4
  // and 0 give (9 + 16 + 0) / 3 under the root. A system colour such as clBtnFace is not resolved
  // to its channels: against the other colour it counts as the full 255, against itself as 0.
  const struct {
    TColor A, B;
    int Want;
  } cases[] = {
      {clBlack, clWhite, 255},
      {RGB(10, 20, 30), RGB(10, 20, 30), 0},
      {RGB(10, 20, 30), RGB(13, 24, 30), 3},  // sqrt(25 / 3) = 2.89
      {RGB(0, 0, 0), clBtnFace, 255},
      {clBtnFace, RGB(0, 0, 0), 255},
      {clBtnFace, clBtnFace, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ColorDistance(c.A, c.B), c.Want) << std::hex << c.A << " " << c.B;
}

}  // namespace
