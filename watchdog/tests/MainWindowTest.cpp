#include "watchdog/tests/WatchdogTestSupport.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/CmdLine.h"
#include "platform/forms/Dialogs.h"
#include "tools/testsupport/ScopedHook.h"
#include "watchdog/BackupThread.h"
#include "foundation/WinShell.h"
#include "watchdog/InfoDlg.h"
#include "watchdog/MainForm.h"
#include "watchdog/WdFileUtils.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>

using namespace wdtest;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::TFixedClock;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

namespace {

const TDateTime RunTime = EncodeDateTime(2024, 5, 17, 14, 5, 9, 0);

struct TTrayCall {
  DWORD Message;
  NOTIFYICONDATAW Data;
};
std::vector<TTrayCall> TrayCalls;

BOOL RecordTray(DWORD Message, NOTIFYICONDATAW* Data) {
  TrayCalls.push_back({Message, *Data});
  return TRUE;
}

// The window over a settings file of its own with one folder bound to a
// task; message boxes are recorded.
struct TWindowFixture {
  TempDir tmp;
  TFixedClock clock{RunTime};
  TFixedLocale locale;
  TScopedHook tray{TTrayIcon::NotifyProc, &RecordTray};
  std::vector<std::wstring> Boxes;
  TScopedHook box{SetMsgBoxHook, [this](const TMsgBoxCall& C) {
                    Boxes.push_back(C.Text);
                    return mrOk;
                  }};
  std::wstring src = tmp / L"src", dest = tmp / L"dest", ini = tmp / L"Sentrel.ini";
  TFormPtr<TfrmSentrel> form;

  explicit TWindowFixture(bool SysTray, const std::vector<TKey>& Keys = {}, int Interval = 30) {
    TrayCalls.clear();
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW(dest.c_str(), nullptr);
    std::vector<TKey> keys = Keys;
    keys.push_back({L"", L"DestMode", L"1"});
    keys.push_back({L"Dir", L"BackupMode", L"1"});
    WriteTaskFile(tmp / L"t.buj", src, dest, keys);
    TMonitorCore core;
    core.IniName = ini;
    core.BuInterval = Interval;
    core.SysTray = SysTray;
    core.WriteLog = true;
    core.Tasks.push_back(std::make_unique<TMonTask>(tmp / L"t.buj", src));
    core.SaveMonitorSettings();
    form = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, ini);
  }
  TMonitorControl& c() { return form->Control(); }
  TMonTask& Task() { return *c().Core.Tasks[0]; }
  std::wstring Copy(const std::wstring& Name) const { return dest + L"\\" + DeleteDrive(src) + L"\\" + Name; }
  void Change(const std::wstring& Name) {
    const int before = c().Core.FileCount;
    WriteBytes(src + L"\\" + Name, "data");
    ASSERT_TRUE(PumpUntil([&] { return c().Core.FileCount > before; }));
  }
  LRESULT Send(UINT Msg, WPARAM W, LPARAM L) { return SendMessageW(form->Handle(), Msg, W, L); }
};

}  // namespace

// With background the window hides into the notification area; the shell's
// restart, requests, the icon's left button, a session's end and the tray's
// Quit (final run, then the end).
TEST(MainWindow, NotificationArea) {
  TWindowFixture w(true);
  ASSERT_EQ(w.c().Core.Tasks.size(), 1u);
  EXPECT_TRUE(w.form->cbSysTray->Checked());
  w.form->Show();
  w.form->bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  EXPECT_FALSE(w.form->Visible());
  EXPECT_TRUE(w.form->bbStop->Enabled());
  ASSERT_EQ(TrayCalls.size(), 2u);
  EXPECT_EQ(TrayCalls[0].Message, DWORD(NIM_DELETE));
  const NOTIFYICONDATAW& add = TrayCalls[1].Data;
  EXPECT_EQ(TrayCalls[1].Message, DWORD(NIM_ADD));
  EXPECT_EQ(add.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(add.hWnd, w.form->Handle());
  EXPECT_EQ(add.uID, 2u);
  EXPECT_EQ(add.uCallbackMessage, UINT(WM_USER + 1));
  EXPECT_EQ(add.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_INFO | NIF_TIP));
  EXPECT_EQ(add.dwInfoFlags, DWORD(0x24 | 0x10));
  EXPECT_STREQ(add.szInfo, L"monitors selected directories and backs up changed files automatically!");
  EXPECT_EQ(std::wstring(add.szInfoTitle), w.c().ProgVersName);
  EXPECT_NE(add.hIcon, nullptr);

  TrayCalls.clear();
  w.Send(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(TrayCalls.size(), 1u);
  EXPECT_EQ(TrayCalls[0].Message, DWORD(NIM_ADD));
  EXPECT_EQ(TrayCalls[0].Data.hIcon, w.c().Icons[tbsOff]);

  const UINT force = RegisterWindowMessageW(L"SentrelForce");
  EXPECT_EQ(w.Send(force, 1, 0), 1);
  EXPECT_TRUE(w.c().InstantBackup);
  EXPECT_EQ(w.Send(force, 0, 0), 1);
  EXPECT_FALSE(w.c().InstantBackup);

  // A session's end keeps the pending names.
  w.Change(L"a.txt");
  w.Send(WM_ENDSESSION, 1, 0);
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(w.ini);
    EXPECT_EQ(ini.ReadInteger(L"Monitor00", L"Count", 0), 1);
    EXPECT_EQ(ini.ReadString(L"Monitor00", L"File000", L""), L"a.txt");
  }

  // Hidden: the status dialog; its "Edit monitoring" shows the window.
  PushModalHandler([](TForm& F) { F.ModalResult = mrYes; });
  w.Send(WM_USER + 1, 2, WM_LBUTTONDOWN);
  EXPECT_TRUE(w.form->Visible());
  w.Send(WM_USER + 1, 2, WM_LBUTTONDOWN);
  EXPECT_TRUE(w.form->Visible());

  TrayCalls.clear();
  w.form->pmiQuit->Click();
  EXPECT_FALSE(w.c().Monitoring());
  EXPECT_FALSE(w.form->Visible());
  EXPECT_TRUE(FileExists(w.Copy(L"a.txt")));
  ASSERT_FALSE(TrayCalls.empty());
  EXPECT_EQ(TrayCalls.back().Message, DWORD(NIM_DELETE));
  EXPECT_FALSE(w.c().IconShown());
}

// Every way of ending during a copy returns after it: the copy is whole,
// its log line written.
TEST(MainWindow, EndingWaitsForTheCopy) {
  const struct {
    const char* Name;
    bool SysTray;
    void (*End)(TfrmSentrel& F);
  } ways[] = {{"bbQuit", false, [](TfrmSentrel& F) { F.bbQuit->Click(); }},
              {"tray Quit", true, [](TfrmSentrel& F) { F.pmiQuit->Click(); }},
              {"close", false, [](TfrmSentrel& F) { F.Close(); }}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    TWindowFixture w(way.SysTray, {{L"", L"Compress", L"1"}}, -1);
    w.form->Show();
    ASSERT_TRUE(w.form->StartMonitoring());
    ASSERT_EQ(Host("head -c 67108864 /dev/urandom > {tmp}/big.bin && mv {tmp}/big.bin {src}/",
                   {{"tmp", w.tmp.Path()}, {"src", w.src}}),
              0);
    ASSERT_TRUE(PumpUntil([&] { return w.c().Core.FileCount > 0; }));
    w.Send(RegisterWindowMessageW(L"SentrelForce"), 1, 0);
    w.form->tmBackupTimer(nullptr);
    ASSERT_NE(w.Task().BuThread, nullptr);
    way.End(*w.form);
    EXPECT_FALSE(w.c().Core.HasThreads());
    EXPECT_FALSE(w.form->Visible());
    EXPECT_EQ(Host("gzip -t {gz}", {{"gz", w.Copy(L"big.bin.gz")}}), 0);
    const std::string log = testsupport::ReadBytes(w.c().Core.LogFileName());
    EXPECT_THAT(log, HasSubstr("big.bin"));
  }
}

// The log files are offered where they are written.
TEST(MainWindow, ShowLogFileStartsInTheLogFolder) {
  TWindowFixture w(false);
  w.c().Core.LogDir = w.tmp / L"logs\\";
  std::wstring initialDir, fileName;
  TScopedHook hook(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    auto& open = dynamic_cast<TOpenDialog&>(D);
    initialDir = open.InitialDir;
    fileName = open.FileName;
    return false;
  });
  w.form->bbShowLog->Click();
  EXPECT_EQ(initialDir, w.tmp / L"logs\\");
  EXPECT_EQ(fileName, L"Sentrel*.log");
}

namespace {

// lnkinfo's value of Name (the text after its colon), "<missing>" without it.
std::string LinkField(const std::wstring& Link, const TempDir& Tmp, const std::string& Name) {
  const std::wstring out = Tmp / L"lnkinfo.txt";
  Host("/usr/bin/lnkinfo {link} > {out} 2>&1", {{"link", Link}, {"out", out}});
  const std::string text = testsupport::ReadBytes(out);
  size_t p = text.find("\t" + Name);
  if (p == std::string::npos) return "<missing>";
  p = text.find(':', p);
  std::string v = text.substr(p + 1, text.find('\n', p) - p - 1);
  while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.erase(0, 1);
  return v;
}

}  // namespace

// A startup link found at start is written again for this executable with
// the options hide and force; the menu item removes and writes it.
TEST(MainWindow, StartupLink) {
  TComInit com;
  TempDir tmp;
  const std::wstring folder = tmp / L"Startup", link = folder + L"\\Sentrel.lnk";
  CreateDirectoryW(folder.c_str(), nullptr);
  {
    TFormPtr<TfrmSentrel> none = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, tmp / L"a.ini", folder);
    EXPECT_FALSE(none->pmiStartup->Checked());
    EXPECT_FALSE(FileExists(link));
  }
  ASSERT_TRUE(SUCCEEDED(CreateSimpleShellLink(link, L"C:\\old\\Sentrel.exe", L"/old", L"", L"old", false)));
  TFormPtr<TfrmSentrel> form = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, tmp / L"a.ini", folder);
  EXPECT_TRUE(form->pmiStartup->Checked());
  EXPECT_EQ(form->StartupLink(), link);
  EXPECT_EQ(LinkField(link, tmp, "Command line arguments"), "/hide /force");
  EXPECT_EQ(LinkField(link, tmp, "Local path"), WideToUtf8(ParamStr(0)));
  EXPECT_EQ(LinkField(link, tmp, "Description"), WideToUtf8(form->Control().ProgVersName));

  form->pmiStartup->Click();
  EXPECT_FALSE(form->pmiStartup->Checked());
  EXPECT_FALSE(FileExists(link));
  form->pmiStartup->Click();
  EXPECT_TRUE(form->pmiStartup->Checked());
  EXPECT_EQ(LinkField(link, tmp, "Command line arguments"), "/hide /force");
}

// The status dialog by the taskbar's edge: next to the taskbar's corner,
// always inside the work area.
TEST(StatusDialog, PlacedByTheTaskbar) {
  const TRect work(0, 40, 1000, 700);
  const int w = 300, h = 200;
  const struct {
    int Edge;
    TPoint TopLeft;
  } cases[] = {{0, {0, 450}}, {1, {700, 40}}, {3, {650, 450}}, {-1, {650, 450}}};
  for (const auto& c : cases) {
    const TPoint p = InfoDialogPlace(StatusDialogCorner(c.Edge, work, 50), true, w, h, work);
    EXPECT_EQ(p.X, c.TopLeft.X) << c.Edge;
    EXPECT_EQ(p.Y, c.TopLeft.Y) << c.Edge;
    EXPECT_GE(p.X, work.Left);
    EXPECT_GE(p.Y, work.Top);
    EXPECT_LE(p.X + w, work.Right);
    EXPECT_LE(p.Y + h, work.Bottom);
  }
}

// The icon's left button with the window hidden opens the status dialog:
// Cancel leaves the window hidden, 11 requests a backup and shows it.
TEST(StatusDialog, FromTheIcon) {
  TWindowFixture w(true);
  TScopedHook edge(TaskbarPositionProc, [](int& Edge, RECT& Rect) {
    Edge = 1;
    Rect = {0, 0, 800, 30};
    return true;
  });
  TScopedHook area(TShowInfoDialog::WorkAreaProc, [](TPoint) { return TRect(0, 30, 800, 600); });
  ASSERT_TRUE(w.form->StartMonitoring());
  w.Change(L"a.txt");
  std::wstring info;
  TRect place;
  std::vector<std::wstring> files;
  for (int result : {int(mrCancel), mrStartBackup}) {
    PushModalHandler([&, result](TForm& F) {
      auto& d = dynamic_cast<TShowInfoDialog&>(F);
      info = d.laInfo->Caption();
      place = d.BoundsRect();
      TStringList list;
      w.c().ListPendingFiles(list);
      files = Items(list);
      d.ModalResult = result;
    });
    w.Send(WM_USER + 1, 2, WM_LBUTTONDOWN);
    EXPECT_EQ(w.form->Visible(), result == mrStartBackup);
    EXPECT_EQ(w.c().InstantBackup, result == mrStartBackup);
  }
  EXPECT_EQ(info, L"Directories to be monitored\r\n1st Directory: " + w.src);
  EXPECT_THAT(files, ElementsAre(L"01: a.txt"));
  EXPECT_GE(place.Left, 0);
  EXPECT_GE(place.Top, 30);
  EXPECT_LE(place.Right, 800);
  EXPECT_LE(place.Bottom, 600);
  w.form->StopMonitoring();
  TStringList list;
  w.c().ListPendingFiles(list);
  EXPECT_THAT(Items(list), ElementsAre(L"No files"));
  EXPECT_EQ(w.c().InfoText(), L"Directories to be monitored\r\nThe monitoring is not active!");
}
