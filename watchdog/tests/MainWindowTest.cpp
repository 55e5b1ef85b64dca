#include "watchdog/tests/WatchdogTestSupport.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ui/MsgDialogs.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/CmdLine.h"
#include "platform/forms/Dialogs.h"
#include "tools/testsupport/ScopedHook.h"
#include "watchdog/BackupThread.h"
#include "foundation/WinShell.h"
#include "watchdog/ui/InfoDlg.h"
#include "watchdog/ui/MainForm.h"
#include "watchdog/ui/SelectListItemDlg.h"
#include "watchdog/ui/ShowFilter.h"
#include "watchdog/ui/WdStart.h"
#include "watchdog/ui/ShowHint.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/forms/tests/TrayRecorder.h"
#include "foundation/InitProg.h"
#include "foundation/BuConsts.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/StrConv.h"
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

std::vector<TTrayCall>& TrayCalls = TTrayRecorder::Calls();

// The window over a settings file of its own with one folder bound to a
// task; its reports (the message boxes) are recorded and answered OK.
struct TWindowFixture {
  TempDir tmp;
  TFixedClock clock{RunTime};
  TFixedLocale locale;
  TTrayRecorder tray;
  testsupport::TRecorder rec{raOk};
  std::wstring src = tmp / L"src", dest = tmp / L"dest", ini = tmp / L"Sentrel.ini";
  TFormPtr<TfrmSentrel> form;

  explicit TWindowFixture(bool SysTray, const std::vector<TKey>& Keys = {}, int Interval = 30,
                          std::vector<std::wstring> Args = {}) {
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
    form = MakeForm<TfrmSentrel>(std::move(Args), ini);
  }
  TMonitorControl& c() { return form->Control(); }
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const TUserReport& r : rec.Reports) texts.push_back(r.Text);
    return texts;
  }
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
  ASSERT_NE(add.hIcon, nullptr);
  {
    // The icon's own small image, not the large one to be shrunk.
    ICONINFO parts{};
    ASSERT_TRUE(GetIconInfo(add.hIcon, &parts));
    BITMAP bm{};
    GetObjectW(parts.hbmColor, sizeof bm, &bm);
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXSMICON));
  }

  TrayCalls.clear();
  w.Send(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(TrayCalls.size(), 1u);
  EXPECT_EQ(TrayCalls[0].Message, DWORD(NIM_ADD));
  EXPECT_EQ(TrayCalls[0].Data.hIcon, w.form->TrayIcon().Icons[tbsOff]);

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
    // The wait was said in the log.
    EXPECT_THAT(w.form->meLog->Lines().Text(), HasSubstr(L"Waiting for the running backup to finish ..."));
    EXPECT_FALSE(w.form->Visible());
    EXPECT_EQ(Host("gzip -t {gz}", {{"gz", w.Copy(L"big.bin.gz")}}), 0);
    const std::string log = testsupport::ReadBytes(w.c().Core.LogFileName());
    EXPECT_THAT(log, HasSubstr("big.bin"));
  }
}

// "Write log to file" changed while monitoring holds for the next run.
TEST(MainWindow, WriteLogWhileMonitoring) {
  TWindowFixture w(false, {}, -1);
  TfrmSentrel& f = *w.form;
  f.Show();
  ASSERT_TRUE(f.cbWriteLog->Checked());
  ASSERT_TRUE(f.StartMonitoring());
  const std::wstring log = w.c().Core.LogFileName();
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on again" : "off");
    f.cbWriteLog->SetChecked(on);
    const std::wstring name = on ? L"noted.txt" : L"quiet.txt";
    w.Change(name);
    w.Send(RegisterWindowMessageW(L"SentrelForce"), 1, 0);
    f.tmBackupTimer(f.tmBackup);
    w.c().Core.WaitForBackups();
    ASSERT_TRUE(FileExists(w.Copy(name)));
    const std::string text = FileExists(log) ? testsupport::ReadBytes(log) : "";
    EXPECT_EQ(text.find(WideToUtf8(name)) != std::string::npos, on) << text;
  }
  f.StopMonitoring();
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
  // Wine's shell reads a link it has just saved in a process of its own; a
  // removal while that still has the file open completes when it closes it.
  for (int i = 0; i < 1000 && FileExists(link); ++i) Sleep(10);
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
  bool listShown = false, listClosed = false;
  for (int result : {int(mrCancel), mrStartBackup}) {
    PushModalHandler([&, result](TForm& F) {
      auto& d = dynamic_cast<TShowInfoDialog&>(F);
      // Its file list closes with Esc.
      d.btShowList->Click();
      for (TForm* form : Application->Forms()) {
        auto* list = dynamic_cast<TListSelectDialog*>(form);
        if (!list || !list->Showing()) continue;
        listShown = true;
        PostMessageW(list->lbSelect->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        Application->ProcessMessages();
        listClosed = !list->Showing();
      }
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
  EXPECT_TRUE(listShown);
  EXPECT_TRUE(listClosed);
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

// The status dialog is as wide as its text and buttons need, at either
// resolution and in either language: every button inside it, none cut.
TEST(StatusDialog, LaidOutAtBothResolutions) {
  testsupport::ForEachLayoutCase([](const testsupport::TLayoutCase& c) {
    TFormPtr<TShowInfoDialog> d = MakeForm<TShowInfoDialog>();
    c.Scale(*d);
    PushModalHandler([](TForm& F) {
      testsupport::ExpectLayout(F);
      auto& s = dynamic_cast<TShowInfoDialog&>(F);
      EXPECT_TRUE(s.btStart->Showing());
      EXPECT_EQ(s.imInfo->Width(), MulDiv(33, F.PixelsPerInch(), 96));
      F.ModalResult = mrCancel;
    });
    d->Execute(L"Sentrel", L"Directories to be monitored\r\n1st Directory: C:\\Data", _(L"Edit monitoring"),
               TPoint(-1, -1), false, true, true, [](TStringList& L) { L.Add(L"a.txt"); });
  });
}

// Every form of Sentrel laid out in every case (96 and 144 dpi, light and
// dark, English and German), in each state that shows or hides controls:
// the main window without folders, with a folder of each method and
// compression, idle, monitoring with files pending and on demand; the hint
// window with and without its icon; the filter view for taking and for
// skipping, with and without the regular-expression line; the list choice
// through its Execute; the start screen.
TEST(LayoutSweep, EveryFormOfSentrel) {
  using testsupport::ExpectLayout;
  testsupport::ForEachLayoutCase([](const testsupport::TLayoutCase& c) {
    {
      SCOPED_TRACE("main window without folders");
      TWindowFixture w(false);
      TfrmSentrel& f = *w.form;
      if (c.German) EXPECT_EQ(f.laMonDirs->Caption(), L"Zu überwachende Verzeichnisse");
      w.c().Core.Tasks.clear();
      c.Scale(f);
      f.Show();
      ASSERT_EQ(f.lbDirs->Items.Count(), 0);
      ExpectLayout(f);
    }
    SCOPED_TRACE("main window with a folder");
    TWindowFixture w(false);
    TfrmSentrel& f = *w.form;
    c.Scale(f);
    f.Show();
    ASSERT_EQ(f.lbDirs->Items.Count(), 1);
    ASSERT_TRUE(f.laNoSched->Showing());
    // A row holds its state image at the new resolution too.
    EXPECT_GT(f.lbDirs->Perform(LB_GETITEMHEIGHT, 0, 0), f.ilTasks->Height());
    // Each method and compression shows its own texts in the details.
    for (int kind : {0, 1, 2}) {
      SCOPED_TRACE(kind);
      w.Task().DestMode = kind;
      w.Task().Compress = kind;
      f.lbDirsClick(f.lbDirs);
      ASSERT_FALSE(f.laBuMethod->Caption().empty());
      ExpectLayout(f);
    }
    // Monitoring: the clock, the countdown and, with files pending, their
    // count and the button that lists them.
    f.bbStart->Click();
    ASSERT_TRUE(w.c().Monitoring());
    w.Change(L"a.txt");
    f.tmBackupTimer(f.tmBackup);
    ASSERT_TRUE(f.cpWait->Showing());
    ASSERT_TRUE(f.sbViewFiles->Showing());
    ASSERT_FALSE(f.laFiles->Caption().empty());
    // The picture runs the check too.
    EXPECT_FALSE(testsupport::SaveSnapshot(f, L"sentrel-monitoring" + c.Suffix()).File.empty());
    f.bbStop->Click();
    // Backups on demand only: no clock.
    f.cbPeriodic->SetChecked(false);
    f.bbStart->Click();
    ASSERT_TRUE(w.c().Monitoring());
    f.tmBackupTimer(f.tmBackup);
    ASSERT_FALSE(f.cpWait->Showing());
    ASSERT_TRUE(f.laCount->Showing());
    ExpectLayout(f);
    f.bbStop->Click();

    for (TMsgDialogType type : {mdtError, mdtCustom}) {
      SCOPED_TRACE(type == mdtError ? "hint with its icon" : "hint without an icon");
      TFormPtr<TfrmShowHint> hint = MakeForm<TfrmShowHint>();
      c.Scale(*hint);
      // The hint the monitoring gives when a destination stays away.
      hint->Execute(TPoint(300, 300), type, L"Sentrel",
                    SafeFormat(_(L"Backup destination \"%s\" not available!"), {w.dest}) + L"\r\n" +
                        SafeFormat(_(L"This was the case with the last %u backups."), {3}) + L"\r\n" +
                        _(L"Please check that the backup medium is connected correctly!"),
                    0);
      ExpectLayout(*hint);
    }

    for (bool include : {false, true}) {
      SCOPED_TRACE(include ? "filter taking" : "filter skipping");
      TMonFilter mf;
      mf.IncludeSubDirs = include;
      mf.IncludeExts = include;
      mf.SubDirList.Add(L"My Files");
      mf.ExtList.Add(L"tmp");
      mf.FileFilter.SetRegular(include);
      mf.FileFilter.SetMode(include ? fmInclude : fmExclude);
      mf.FileFilter.SetFilter(include ? L"^report.*\\.txt$" : L"*.txt");
      TFormPtr<TShowFilterDialog> d = MakeForm<TShowFilterDialog>();
      c.Scale(*d);
      PushModalHandler([include](TForm& F) {
        EXPECT_EQ(dynamic_cast<TShowFilterDialog&>(F).laRegular->Showing(), include);
        ExpectLayout(F);
        F.ModalResult = mrOk;
      });
      d->Execute(mf);
    }

    {
      SCOPED_TRACE("list choice");
      TStringList sources;
      sources.Add(w.src);
      sources.Add(w.dest);
      TFormPtr<TSelectListItemDialog> d = MakeForm<TSelectListItemDialog>();
      c.Scale(*d);
      PushModalHandler([](TForm& F) {
        ExpectLayout(F);
        F.ModalResult = mrCancel;
      });
      d->Execute(TPoint(200, 200), _(L"Select directory to be monitored"),
                 SafeFormat(_(L"Source directories found in the backup task \"%s\""), {L"Documents and pictures.buj"}),
                 sources);
    }

    {
      SCOPED_TRACE("start screen");
      TFormPtr<TStartScreen> s = MakeForm<TStartScreen>();
      c.Scale(*s);
      s->ShowMsg(GetProgramVersion(3, L"0.0.0.0"));
      ExpectLayout(*s);
    }
    EXPECT_EQ(PendingModalHandlers(), 0u);
    ClearModalHandlers();
  });
}

// "Show files" lists the pending files of the enabled folders, numbered,
// below the button; with none pending the list says so.
TEST(MainWindow, ShowFiles) {
  TWindowFixture w(false);
  TfrmSentrel& f = *w.form;
  f.Show();
  f.SetBounds(20, 20, f.Width(), f.Height());
  auto off = std::make_unique<TMonTask>(w.tmp / L"t.buj", w.src);
  off->MonStatus = mtDisabled;
  off->FileList.AddNew(L"old.txt");
  w.c().Core.Tasks.push_back(std::move(off));
  f.bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  EXPECT_FALSE(f.sbViewFiles->Visible());
  ASSERT_EQ(w.c().Core.FileCount, 0);
  TListSelectDialog& list = f.ChangedFilesList();
  f.sbViewFilesClick(f.sbViewFiles);
  ASSERT_TRUE(list.Showing());
  EXPECT_EQ(list.lbSelect->Items.Count(), 1);
  EXPECT_EQ(list.GetItem(0), L"No files");
  list.Hide();

  w.Change(L"a.txt");
  w.Change(L"b.txt");
  f.tmBackupTimer(f.tmBackup);
  ASSERT_TRUE(f.sbViewFiles->Visible());
  f.sbViewFiles->Click();
  ASSERT_TRUE(list.Showing());
  std::vector<std::wstring> shown;
  for (int i = 0; i < list.lbSelect->Items.Count(); ++i) shown.push_back(list.GetItem(i));
  EXPECT_THAT(shown, ElementsAre(L"01: a.txt", L"01: b.txt"));
  const TPoint corner = GetBottomLeftPos(f.sbViewFiles);
  EXPECT_EQ(list.Left(), corner.X);
  EXPECT_EQ(list.Top(), corner.Y + 2);
  list.Hide();
  f.bbStop->Click();
}

// ---- task editing ----

namespace {

// The open dialog answers with File (empty: cancelled) and keeps what it was
// given.
struct TOpenAnswer {
  std::wstring File, InitialDir, Title, Filter;
  TScopedHook hook{TCommonDialog::ExecuteHook, [this](TCommonDialog& D) {
                     auto& open = dynamic_cast<TOpenDialog&>(D);
                     InitialDir = open.InitialDir;
                     Title = open.Title;
                     Filter = open.Filter;
                     open.FileName = File;
                     return !File.empty();
                   }};
};

std::vector<std::wstring> Labels(const TCheckListBox& List) {
  std::vector<std::wstring> labels;
  for (int i = 0; i < List.Items.Count(); ++i) labels.push_back((List.Checked(i) ? L"[x] " : L"[ ] ") + List.Items[i]);
  return labels;
}

}  // namespace

// A task file chosen by the user adds its one source folder at once, one of
// several through the list dialog; an unusable file adds nothing.
TEST(MainWindow, AddTask) {
  struct TCase {
    const char* Name;
    int Sources;            // 0: the file is missing, -1: locked, -2: rules broken
    int Choice;             // of the list dialog, -1 cancels
    const wchar_t* Folder;  // added, nullptr for none
    const wchar_t* Box;     // start of the error box
  };
  const TCase cases[] = {
      {"one source", 1, 0, L"one", nullptr},
      {"two sources, the second chosen", 2, 1, L"two", nullptr},
      {"two sources, cancelled", 2, -1, nullptr, nullptr},
      {"rules broken", -2, 0, nullptr, L"The backup task \"{task}\" has invalid settings!"},
      {"missing", 0, 0, nullptr, L"Task file not found: {task}"},
      {"unreadable", -1, 0, nullptr, L"Error reading from backup task: {task}"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWindowFixture w(false);
    const std::wstring one = w.tmp / L"one", two = w.tmp / L"two", task = w.tmp / L"new.buj";
    CreateDirectoryW(one.c_str(), nullptr);
    CreateDirectoryW(two.c_str(), nullptr);
    if (c.Sources != 0)
      WriteTaskFile(task, one, w.dest,
                    c.Sources == 2    ? std::vector<TKey>{{L"", L"DirCount", L"2"}, {TaskFile::DirSection(1), L"Source", two}}
                    : c.Sources == -2 ? std::vector<TKey>{{L"", L"DestMode", L"2"}}
                                      : std::vector<TKey>{});
    HANDLE lock = c.Sources == -1 ? CreateFileW(task.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
    TOpenAnswer open{task};
    std::wstring caption, desc;
    std::vector<std::wstring> entries;
    if (c.Sources == 2)
      PushModalHandler([&](TForm& F) {
        auto& d = dynamic_cast<TSelectListItemDialog&>(F);
        caption = d.Caption();
        desc = d.lbDesc->Caption();
        for (int i = 0; i < d.lbxStringList->Items.Count(); ++i) entries.push_back(d.lbxStringList->Items[i]);
        EXPECT_EQ(d.lbxStringList->ItemIndex(), 0);
        if (c.Choice < 0) {
          d.CancelBtn->Click();
          return;
        }
        d.lbxStringList->SetItemIndex(c.Choice);
        d.OKBtn->Click();
      });
    w.form->edBakCount->SetValue(3);
    w.form->btnAdd->Click();
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    EXPECT_EQ(PendingModalHandlers(), 0u);
    ClearModalHandlers();

    EXPECT_EQ(open.InitialDir, w.tmp.Path() + L"\\");
    EXPECT_EQ(open.Title, L"Select a backup task with the settings to be used");
    EXPECT_EQ(open.Filter, L"Backup tasks|*.buj|all|*.*");
    if (c.Sources == 2) {
      EXPECT_EQ(caption, L"Select directory to be monitored");
      EXPECT_EQ(desc, L"Source directories found in the backup task \"new.buj\"");
      EXPECT_THAT(entries, ElementsAre(one, two));
    }
    if (c.Box) {
      ASSERT_EQ(w.Boxes().size(), 1u);
      EXPECT_THAT(w.Boxes()[0], testing::StartsWith(Expand(c.Box, {{L"task", task}})));
    } else {
      EXPECT_THAT(w.Boxes(), testing::IsEmpty());
    }
    if (!c.Folder) {
      EXPECT_EQ(w.c().Core.Tasks.size(), 1u);
      EXPECT_EQ(w.form->lbDirs->Items.Count(), 1);
      continue;
    }
    const std::wstring folder = w.tmp / c.Folder;
    ASSERT_EQ(w.c().Core.Tasks.size(), 2u);
    const TMonTask& added = *w.c().Core.Tasks[1];
    EXPECT_EQ(added.BuTask, task);
    EXPECT_EQ(added.Dir, folder);
    EXPECT_EQ(added.MonStatus, mtEnabled);
    EXPECT_EQ(added.RetainBak, 3);
    EXPECT_THAT(Labels(*w.form->lbDirs), ElementsAre(L"[x] 01: " + w.src, L"[x] 02: " + folder));
    EXPECT_EQ(w.form->lbDirs->ItemIndex(), 1);
    EXPECT_EQ(w.form->edTask->Caption(), task);
    EXPECT_EQ(w.form->edBuDest->Caption(), w.dest + L"\\");
  }
}

// Removing asks first; the selection stays at its place or moves to the last
// entry; the last folder removed empties the details.
TEST(MainWindow, RemoveTask) {
  TWindowFixture w(false);
  auto& tasks = w.c().Core.Tasks;
  w.form->Show();
  for (const wchar_t* name : {L"b", L"c"}) {
    const std::wstring dir = w.tmp / name, task = w.tmp / (std::wstring(name) + L".buj");
    CreateDirectoryW(dir.c_str(), nullptr);
    WriteTaskFile(task, dir, w.dest);
    TOpenAnswer open{task};
    w.form->btnAdd->Click();
  }
  ASSERT_EQ(tasks.size(), 3u);
  w.form->lbDirs->SetItemIndex(1);
  w.form->lbDirsClick(w.form->lbDirs);
  w.rec.Reports.clear();
  w.rec.DefaultAnswer = raNo;
  w.form->btnRemove->Click();
  EXPECT_THAT(w.Boxes(), ElementsAre(L"Remove selected directory from list?"));
  EXPECT_EQ(tasks.size(), 3u);

  w.rec.DefaultAnswer = raYes;
  w.form->btnRemove->Click();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[1]->Dir, w.tmp / L"c");
  EXPECT_THAT(Labels(*w.form->lbDirs), ElementsAre(L"[x] 01: " + w.src, L"[x] 02: " + (w.tmp / L"c")));
  EXPECT_EQ(w.form->lbDirs->ItemIndex(), 1);
  EXPECT_EQ(w.form->edTask->Caption(), w.tmp / L"c.buj");

  w.form->btnRemove->Click();
  EXPECT_EQ(w.form->lbDirs->ItemIndex(), 0);
  EXPECT_EQ(w.form->edTask->Caption(), w.tmp / L"t.buj");
  w.form->reInterval->SetValue(7);
  w.form->btnRemove->Click();
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(w.form->lbDirs->Items.Count(), 0);
  EXPECT_EQ(w.form->edTask->Caption(), L"");
  EXPECT_EQ(w.form->edBuDest->Caption(), L"");
  EXPECT_EQ(w.form->laBuMethod->Caption(), L"");
  EXPECT_EQ(w.form->edBakCount->Value(), 0);
  EXPECT_EQ(w.form->reInterval->Value(), 30);
  EXPECT_EQ(w.form->reInterval->MinValue(), 5);
  EXPECT_EQ(w.form->reInterval->MaxValue(), 295);
  EXPECT_EQ(w.form->udInterval->Increment(), 5);
  EXPECT_EQ(w.Boxes().size(), 4u);
}

// The check mark cannot change while monitoring; unchecked while idle, the
// folder's pending files go.
TEST(MainWindow, CheckMark) {
  TWindowFixture w(false);
  TCheckListBox& list = *w.form->lbDirs;
  w.form->Show();
  w.form->bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  w.Change(L"a.txt");
  // The mouse on the first entry's box.
  const auto clickBox = [&] {
    SendMessageW(list.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    SendMessageW(list.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
  };
  clickBox();
  EXPECT_TRUE(list.Checked(0));
  EXPECT_EQ(w.Task().MonStatus, mtEnabled);
  EXPECT_EQ(w.Task().FileList.Count(), 1);

  w.form->bbStop->Click();
  ASSERT_FALSE(w.c().Monitoring());
  w.Task().ErrCount = 2;
  clickBox();
  EXPECT_FALSE(list.Checked(0));
  EXPECT_EQ(w.Task().MonStatus, mtDisabled);
  EXPECT_EQ(w.Task().FileList.Count(), 0);
  EXPECT_EQ(w.Task().ErrCount, 0);
  EXPECT_EQ(w.c().Core.FileCount, 0);
  clickBox();
  EXPECT_TRUE(list.Checked(0));
  EXPECT_EQ(w.Task().MonStatus, mtEnabled);
}

// "Edit backup task" starts the main program with the task and /edit, names
// with blanks quoted; exit code 0 reads the task again, a marked exit code
// shows the error box.
TEST(MainWindow, EditTask) {
  TWindowFixture w(false);
  const std::wstring prog = w.tmp / L"main program", tasks = w.tmp / L"my tasks";
  CreateDirectoryW(prog.c_str(), nullptr);
  CreateDirectoryW(tasks.c_str(), nullptr);
  testsupport::InstallStandin(prog);
  const std::wstring log = w.tmp / L"standin.log", task = tasks + L"\\my task.buj", dest2 = w.tmp / L"dest2";
  CreateDirectoryW(dest2.c_str(), nullptr);
  WriteTaskFile(task, w.src, dest2, {{L"", L"DestMode", L"0"}});
  w.Task().BuTask = task;
  w.Task().MonStatus = mtDisabled;
  w.form->QvPath = prog + L"\\Velmora.exe";
  w.form->Show();
  w.form->lbDirs->SetItemIndex(0);
  struct TCase {
    const char* Name;
    const char* Exit;
    TMonTaskStatus Status;
    const wchar_t* Box;
  };
  const TCase cases[] = {
      {"exit code 0", "0", mtEnabled, nullptr},
      {"marked exit code", "3", mtEnabled, L"Error on executing Velmora: "},
      {"folder no longer listed", "0", mtInvalid, L"Directory \"{src}\" not specified in {task}!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteFileW(log.c_str());
    WriteBytes(prog + L"\\standin.ini", "log=" + WideToUtf8(log) + "\r\nexit=" + c.Exit + "\r\n");
    if (c.Status == mtInvalid) WriteTaskFile(task, w.tmp / L"other", dest2);
    w.rec.Reports.clear();
    w.form->bbEdit->Click();
    EXPECT_THAT(testsupport::ReadBytes(log),
                HasSubstr("cmdline: \"" + WideToUtf8(prog) + "\\Velmora.exe\" \"" + WideToUtf8(task) + "\" /edit\n"));
    EXPECT_EQ(w.Task().MonStatus, c.Status);
    EXPECT_TRUE(w.form->bbEdit->Enabled());
    if (!c.Box) {
      EXPECT_THAT(w.Boxes(), testing::IsEmpty());
      EXPECT_EQ(w.form->edBuDest->Caption(), dest2 + L"\\");
      EXPECT_EQ(w.form->laBuMethod->Caption(), L"Method:  Separate directories for drives");
      EXPECT_TRUE(w.form->lbDirs->Checked(0));
      continue;
    }
    ASSERT_EQ(w.Boxes().size(), 1u);
    EXPECT_THAT(w.Boxes()[0], testing::StartsWith(Expand(c.Box, {{L"src", w.src}, {L"task", task}})));
  }
  // A missing task file starts nothing.
  DeleteFileW(log.c_str());
  DeleteFileW(task.c_str());
  w.rec.Reports.clear();
  w.form->bbEdit->Click();
  EXPECT_THAT(w.Boxes(), ElementsAre(L"Task not found: " + task));
  EXPECT_FALSE(FileExists(log));
}

// "Show filter settings" shows the selected folder's filter.
TEST(MainWindow, ShowFilter) {
  TWindowFixture w(false, {{L"Dir", L"Filter", L"*.txt"}, {L"Dir", L"FilterMode", L"1"}});
  w.form->Show();
  std::vector<std::wstring> lines;
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TShowFilterDialog&>(F);
    for (int i = 0; i < d.lbFileFilt->Items.Count(); ++i) lines.push_back(d.lbFileFilt->Items[i]);
    d.OKBtn->Click();
  });
  w.form->bbFilter->Click();
  EXPECT_EQ(PendingModalHandlers(), 0u);
  EXPECT_NE(w.Task().MonFilter.FileFilter.Mode(), fmOff);
  EXPECT_THAT(lines, testing::Contains(L"*.txt"));
  // Esc closes it too.
  bool escaped = false;
  PushModalHandler([&](TForm& F) {
    auto& d = dynamic_cast<TShowFilterDialog&>(F);
    escaped = d.DialogKey(VK_ESCAPE, TShiftState(), d.lbFileFilt);
    if (!escaped) d.OKBtn->Click();
  });
  w.form->bbFilter->Click();
  EXPECT_TRUE(escaped);
}

// Remove, Edit and Filter act on the selected folder: all three with none
// to act on disabled; while monitoring the folder can be neither removed
// nor edited.
TEST(MainWindow, FolderButtonsFollowTheList) {
  const auto buttonsOf = [](TfrmSentrel& F) {
    return std::vector<bool>{F.btnRemove->Enabled(), F.bbEdit->Enabled(), F.bbFilter->Enabled()};
  };
  {
    // A window that starts with no folder.
    TWindowFixture empty(false);
    empty.c().Core.Tasks.clear();
    empty.form->Show();
    EXPECT_EQ(buttonsOf(*empty.form), (std::vector<bool>{false, false, false}));
  }
  TWindowFixture w(false);
  TfrmSentrel& f = *w.form;
  const auto buttons = [&] { return buttonsOf(f); };
  f.Show();
  EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true}));
  f.bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  EXPECT_EQ(buttons(), (std::vector<bool>{false, false, true}));
  f.bbStop->Click();
  EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true}));
  w.rec.DefaultAnswer = raYes;
  f.btnRemove->Click();
  ASSERT_TRUE(w.c().Core.Tasks.empty());
  EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false}));
}

// An invalid folder (its task file is gone) is marked as an error, a white
// cross on a red disc, not with a check mark.
TEST(MainWindow, InvalidFolderMarkedAsError) {
  TWindowFixture w(false);
  DeleteFileW((w.tmp / L"t.buj").c_str());
  TfrmSentrel& f = *w.form;
  f.Show();
  ASSERT_EQ(w.Task().MonStatus, mtInvalid);
  const testsupport::TPicture pic =
      testsupport::WaitForPaintedPicture(f.lbDirs->Handle(), [] { Application->ProcessMessages(); });
  ASSERT_FALSE(pic.Empty());
  const auto red = [&](int X, int Y) {
    const uint32_t c = pic.At(X, Y);
    return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 90 && (c & 0xFF) < 90;
  };
  const auto white = [&](int X, int Y) {
    const uint32_t c = pic.At(X, Y);
    return (c >> 16 & 0xFF) > 220 && (c >> 8 & 0xFF) > 220 && (c & 0xFF) > 220;
  };
  // The cross's centre, red on all four sides.
  bool cross = false;
  for (int y = 3; y + 4 < pic.Height && !cross; ++y)
    for (int x = 3; x + 4 < pic.Width && !cross; ++x)
      cross = white(x, y) && red(x - 3, y) && red(x + 4, y) && red(x, y - 3) && red(x, y + 4);
  EXPECT_TRUE(cross);
  EXPECT_TRUE(testsupport::SavePicture(pic, testsupport::ArtefactsFolder() + L"\\sentrel-invalid-folder.bmp"));
}

// A task file changed behind the window: once it is read again (here when
// monitoring starts) the details show it without a click on the entry.
TEST(MainWindow, DetailsFollowAChangedTask) {
  TWindowFixture w(false);
  TfrmSentrel& f = *w.form;
  f.Show();
  ASSERT_EQ(f.edBuDest->Caption(), w.dest + L"\\");
  const std::wstring dest2 = w.tmp / L"dest2";
  CreateDirectoryW(dest2.c_str(), nullptr);
  WriteTaskFile(w.tmp / L"t.buj", w.src, dest2, {{L"", L"DestMode", L"0"}, {L"Dir", L"BackupMode", L"1"}});
  f.bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  EXPECT_EQ(f.edBuDest->Caption(), dest2 + L"\\");
  EXPECT_EQ(f.laBuMethod->Caption(), L"Method:  Separate directories for drives");
  f.bbStop->Click();
}

// Showing the window checks every folder again: a missing task file, a task
// against the rules and a missing folder each give a log line and an
// invalid folder; the first folder's details are shown.
TEST(MainWindow, ShowChecksTheFolders) {
  TWindowFixture w(false);
  auto& tasks = w.c().Core.Tasks;
  const std::wstring broken = w.tmp / L"broken.buj";
  WriteTaskFile(broken, w.src, w.dest, {{L"", L"DestMode", L"2"}});
  tasks.push_back(std::make_unique<TMonTask>(w.tmp / L"gone.buj", w.src));
  tasks.push_back(std::make_unique<TMonTask>(broken, w.src));
  tasks.push_back(std::make_unique<TMonTask>(w.tmp / L"t.buj", w.tmp / L"nowhere"));
  w.form->Show();
  EXPECT_EQ(tasks[0]->MonStatus, mtEnabled);
  for (size_t i = 1; i < tasks.size(); ++i) EXPECT_EQ(tasks[i]->MonStatus, mtInvalid) << i;
  const std::wstring log = w.form->meLog->Lines().Text();
  EXPECT_THAT(log, HasSubstr(L"Task not found: " + (w.tmp / L"gone.buj")));
  EXPECT_THAT(log, HasSubstr(L"The backup task \"" + broken + L"\" has invalid settings!"));
  EXPECT_THAT(log, HasSubstr(L"Directory \"" + (w.tmp / L"nowhere") + L"\" not found!"));
  EXPECT_EQ(w.form->lbDirs->Items.Count(), 4);
  EXPECT_EQ(w.form->lbDirs->ItemIndex(), 0);
  EXPECT_EQ(w.form->edTask->Caption(), w.tmp / L"t.buj");
  EXPECT_EQ(w.form->laBuMethod->Caption(), L"Method:  Full original directory structure");
  EXPECT_EQ(w.form->laCompress->Caption(), L"No compression");
}

// The interval controls for a stored interval, and after a change of unit.
TEST(MainWindow, IntervalControls) {
  struct TCase {
    int Stored, Unit, Value, Min, Max, Step;
    const wchar_t* Hint;
  };
  const TCase cases[] = {
      {7250, 2, 2, 1, 12, 1, L"Number of hour(s)"},
      {450, 1, 7, 1, 360, 1, L"Number of minute(s)"},
      {45, 0, 45, 5, 295, 5, L"Number of seconds"},
      {-1, 1, 10, 1, 360, 1, L"Number of minute(s)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    TWindowFixture w(false, {}, c.Stored);
    TfrmSentrel& f = *w.form;
    EXPECT_EQ(f.cbIntUnit->ItemIndex(), c.Unit);
    EXPECT_EQ(f.reInterval->Value(), c.Value);
    EXPECT_EQ(f.reInterval->MinValue(), c.Min);
    EXPECT_EQ(f.reInterval->MaxValue(), c.Max);
    EXPECT_EQ(f.udInterval->Increment(), c.Step);
    EXPECT_EQ(f.reInterval->Hint(), c.Hint);
    EXPECT_EQ(f.cbPeriodic->Checked(), c.Stored > 0);
    EXPECT_EQ(f.IntervalFromControls(), c.Stored > 0 ? std::min(c.Stored, c.Value * (c.Unit == 2 ? 3600 : c.Unit == 1 ? 60 : 1)) : -1);
  }
  TWindowFixture w(false);
  TfrmSentrel& f = *w.form;
  f.cbIntUnit->SetItemIndex(2);
  f.cbIntUnit->OnChange(f.cbIntUnit);
  EXPECT_EQ(f.reInterval->Value(), 1);
  EXPECT_EQ(f.IntervalFromControls(), 3600);
  f.cbPeriodic->SetChecked(false);
  f.cbPeriodic->OnClick(f.cbPeriodic);
  EXPECT_FALSE(f.reInterval->Enabled());
  EXPECT_FALSE(f.udInterval->Enabled());
  EXPECT_EQ(w.c().Core.BuInterval, -1);
}

// The interval units are drawn in the style's combo-box colours after a
// blank, the chosen one on the highlight: in the closed box and as items.
TEST(MainWindow, IntervalUnitsDrawn) {
  const auto pixel = [](TColor C) {
    const COLORREF c = ColorToRGB(C);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
  };
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SetDarkStyleName(L"Windows10 Dark");
    ApplyDarkStyle(dark);
    TWindowFixture w(false);
    TfrmSentrel& f = *w.form;
    EXPECT_EQ(f.cbIntUnit->Style(), csOwnerDrawFixed);
    const TStyle& style = StyleServices();
    const uint32_t face = pixel(style.Color(scComboBox)), highlight = pixel(style.Highlight);
    f.Show();
    f.SetBounds(10, 10, f.Width(), f.Height());
    const auto shot = testsupport::SaveSnapshot(f, dark ? L"sentrel-units-dark" : L"sentrel-units-light");
    ASSERT_FALSE(shot.Picture.Empty());
    const RECT box = testsupport::RectInWindow(f.Handle(), f.cbIntUnit->Handle());
    const int area = (box.right - box.left) * (box.bottom - box.top);
    EXPECT_GT(area - shot.Picture.CountOther(box, face), area / 4) << "the face in the combo-box colour";
    EXPECT_GT(shot.Picture.CountOther(box, face), 20) << "the unit's text";

    for (bool selected : {false, true}) {
      for (int i = 0; i < f.cbIntUnit->Items.Count(); ++i) {
        SCOPED_TRACE(i);
        TBitmap item(100, 20);
        TCanvas& canvas = item.Canvas();
        canvas.Font = f.cbIntUnit->Font();
        f.cbIntUnit->OnDrawItem(f.cbIntUnit, i, canvas, TRect(0, 0, 100, 20),
                                selected ? TOwnerDrawState(odSelected) : TOwnerDrawState());
        GdiFlush();
        const uint32_t* px = item.Pixels();
        const uint32_t back = selected ? highlight : face;
        EXPECT_EQ(px[0] & 0xFFFFFF, back);
        EXPECT_EQ(px[19 * 100 + 99] & 0xFFFFFF, back);
        int first = 100, text = 0;
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 100; ++x)
            if ((px[y * 100 + x] & 0xFFFFFF) != back) {
              ++text;
              first = std::min(first, x);
            }
        EXPECT_GT(text, 10);
        EXPECT_GE(first, 2 + canvas.TextWidth(L" ")) << "the text after a blank";
      }
    }
  }
  ApplyDarkStyle(false);
}

// A change of resolution scales the image lists, unless the application's
// tag is set, and always the units' item height.
TEST(MainWindow, ScaledToTheResolution) {
  for (intptr_t tag : {0, 1}) {
    SCOPED_TRACE(tag);
    struct TTag {
      explicit TTag(intptr_t Value) { Application->Tag = Value; }
      ~TTag() { Application->Tag = 0; }
    } setTag(tag);
    TWindowFixture w(false);
    TfrmSentrel& f = *w.form;
    ASSERT_EQ(f.cbIntUnit->ItemHeight(), 15);
    ASSERT_EQ(f.ilTasks->Width(), 16);
    f.ScaleForPPI(144);
    f.OnAfterMonitorDpiChanged(&f, 96, 144);
    EXPECT_EQ(f.cbIntUnit->ItemHeight(), MulDiv(15, 144, 96));
    const int images = tag ? 16 : 24;
    EXPECT_EQ(f.ilTasks->Width(), images);
    EXPECT_EQ(f.ilTasks->Height(), images);
    EXPECT_EQ(f.ilTasks->Count(), 5);
    EXPECT_EQ(f.ilExitButton->Width(), images);
    EXPECT_EQ(f.ilExitButton->Count(), 2);
    // The pictures survive: the eye's blue, the quit ring's red, each on
    // the transparent rest.
    const auto count = [&](const TImageList& List, int Index, const std::function<bool(uint32_t)>& Match) {
      TBitmap picture(images, images);
      picture.Canvas().BrushColor = clWhite;
      picture.Canvas().FillRect(TRect(0, 0, images, images));
      List.Draw(picture.Canvas(), 0, 0, Index);
      GdiFlush();
      int n = 0;
      for (int p = 0; p < images * images; ++p) n += Match(picture.Pixels()[p] & 0xFFFFFF) ? 1 : 0;
      return n;
    };
    const auto blue = [](uint32_t c) { return (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 90; };
    const auto red = [](uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90; };
    const auto white = [](uint32_t c) { return c == 0xFFFFFF; };
    EXPECT_GE(count(*f.ilTasks, 1, blue), images * images / 24);
    EXPECT_GE(count(*f.ilExitButton, 0, red), images * images / 8);
    EXPECT_GE(count(*f.ilExitButton, 0, white), images * images / 3);
  }
}

// At every show the retain counter stands right of its label, and the log
// box, as wide as its caption plus a margin, at the log's right edge; so
// also after a resize and scaled.
TEST(MainWindow, CounterAndLogBoxPlaces) {
  TWindowFixture w(false);
  TfrmSentrel& f = *w.form;
  const auto expectPlaces = [&](int Margin) {
    EXPECT_EQ(f.edBakCount->Left(), f.laRetainBak->Left() + f.laRetainBak->Width() * 105 / 100);
    EXPECT_EQ(f.udBakCount->Left(), f.edBakCount->Left() + f.edBakCount->Width());
    EXPECT_EQ(f.cbWriteLog->Width(), GetTextWidth(f.cbWriteLog->Caption(), f.cbWriteLog->Font()) + Margin);
    EXPECT_EQ(f.cbWriteLog->Left() + f.cbWriteLog->Width(), f.meLog->Left() + f.meLog->Width());
    EXPECT_LE(f.cbWriteLog->Top() + f.cbWriteLog->Height(), f.meLog->Top() + 1) << "above the log";
  };
  f.Show();
  EXPECT_EQ(f.laRetainBak->Width(), GetTextWidth(f.laRetainBak->Caption(), f.laRetainBak->Font()));
  expectPlaces(30);
  const int logRight = f.meLog->Left() + f.meLog->Width();
  f.SetClientSize(f.ClientWidth() + 100, f.ClientHeight() + 40);
  EXPECT_EQ(f.meLog->Left() + f.meLog->Width(), logRight + 100);
  expectPlaces(30);
  f.ScaleForPPI(144);
  f.OnAfterMonitorDpiChanged(&f, 96, 144);
  expectPlaces(45);
}

// Copying takes the whole log without a selection and leaves none; clearing
// empties it. The background box changes the Quit button's hint.
TEST(MainWindow, LogButtonsAndQuitHint) {
  TWindowFixture w(false);
  TfrmSentrel& f = *w.form;
  f.Show();
  f.meLog->Clear();
  f.meLog->AddLine(L"first line");
  f.meLog->AddLine(L"second line");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  f.bbCopy->Click();
  std::wstring copied;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    copied = static_cast<const wchar_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  EXPECT_THAT(copied, HasSubstr(L"first line\r\nsecond line"));
  EXPECT_EQ(f.meLog->SelLength(), 0);
  f.bbClear->Click();
  EXPECT_EQ(f.meLog->Lines().Count(), 0);

  ASSERT_FALSE(f.cbSysTray->Checked());
  EXPECT_EQ(f.bbQuit->Images, f.ilExitButton.get());
  EXPECT_EQ(f.ilExitButton->Count(), 2);
  EXPECT_EQ(f.bbQuit->ImageIndex, 0);
  f.cbSysTray->SetChecked(true);  // fires OnClick
  EXPECT_EQ(f.bbQuit->Hint(), L"Move program to background");
  EXPECT_EQ(f.bbQuit->ImageIndex, 1);
  f.cbSysTray->SetChecked(false);
  EXPECT_EQ(f.bbQuit->Hint(), L"Quit program and save settings");
  EXPECT_EQ(f.bbQuit->ImageIndex, 0);

  f.SetClientSize(700, 600);
  f.pmiDefaultSize->Click();
  EXPECT_EQ(f.ClientWidth(), w.c().Core.DWidth);
  EXPECT_EQ(f.ClientHeight(), w.c().Core.DHeight);
}

// /force with background: monitoring starts, the start screen shows the
// version and the window hides; the start timer closes the screen. Without
// a usable folder the window shows.
TEST(MainWindow, ForceShowsTheStartScreen) {
  {
    TWindowFixture w(true, {}, 30, {L"/force"});
    w.form->CheckForce();
    EXPECT_TRUE(w.c().Monitoring());
    EXPECT_FALSE(w.form->Visible());
    ASSERT_NE(w.form->StartScreen(), nullptr);
    EXPECT_TRUE(w.form->StartScreen()->Visible());
    EXPECT_EQ(dynamic_cast<TStartScreen*>(w.form->StartScreen())->lblVers->Caption(), GetProgramVersion(3, L"0.0.0.0"));
    EXPECT_TRUE(w.form->tmStart->Enabled());
    EXPECT_EQ(w.form->tmStart->Interval(), 3000u);
    w.form->tmStartTimer(w.form->tmStart);
    EXPECT_EQ(w.form->StartScreen(), nullptr);
    EXPECT_FALSE(w.form->tmStart->Enabled());
    w.form->pmiQuitClick(nullptr);
  }
  TWindowFixture w(true, {}, 30, {L"/force"});
  RemoveDirectoryW(w.src.c_str());
  w.form->CheckForce();
  EXPECT_FALSE(w.c().Monitoring());
  EXPECT_TRUE(w.form->Visible());
  EXPECT_EQ(w.form->StartScreen(), nullptr);
}

// Pictures in both styles at 96 and 144 dpi: the main window idle and
// monitoring (clock empty, a quarter, half, red with files pending), the
// status dialog, the hint window, the filter view and the list dialog.
TEST(MainWindow, Pictures) {
  for (bool dark : {false, true}) {
    for (int ppi : {96, 144}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(ppi));
      SetDarkStyleName(L"Windows10 Dark");
      ApplyDarkStyle(dark);
      const std::wstring suffix = std::wstring(dark ? L"-dark-" : L"-light-") + std::to_wstring(ppi);
      TWindowFixture w(false, {}, 1800);
      TfrmSentrel& f = *w.form;
      if (ppi != 96) {
        f.ScaleForPPI(ppi);
        if (f.OnAfterMonitorDpiChanged) f.OnAfterMonitorDpiChanged(&f, 96, ppi);
      }
      f.Show();
      f.SetBounds(10, 10, f.Width(), f.Height());
      f.meLog->AddLine(L"Velmora - monitoring started");
      auto shot = testsupport::SaveSnapshot(f, L"sentrel" + suffix + L"-idle");
      EXPECT_FALSE(shot.File.empty());
      ASSERT_FALSE(shot.Picture.Empty());
      testsupport::ExpectStyleBackground(shot.Picture.Dominant(), dark);

      f.bbStart->Click();
      ASSERT_TRUE(w.c().Monitoring());
      const struct {
        const wchar_t* Name;
        int Position;
        uint32_t Color;
      } clocks[] = {{L"-clock-empty", 0, ClockIdleColor},
                    {L"-clock-quarter", 450, ClockIdleColor},
                    {L"-clock-half", 900, ClockIdleColor},
                    {L"-clock-pending", 1200, ClockPendingColor}};
      for (const auto& c : clocks) {
        if (c.Color == ClockPendingColor) w.Change(L"a.txt");
        // The countdown's ticks at the fixed clock (the window's timer may
        // have added some while messages were pumped); the last one through
        // the window.
        while (w.c().ClockPosition < c.Position - 1) w.c().Tick();
        if (c.Position > 0) f.tmBackupTimer(f.tmBackup);
        ASSERT_TRUE(f.cpWait->Visible());
        EXPECT_EQ(f.cpWait->Interval(), 1800);
        EXPECT_EQ(f.cpWait->Position(), c.Position);
        EXPECT_EQ(f.cpWait->ForeColor(), TColor(c.Color));
        shot = testsupport::SaveSnapshot(f, L"sentrel" + suffix + c.Name);
        EXPECT_FALSE(shot.File.empty());
      }
      f.bbStop->Click();

      PushModalHandler([&](TForm& D) {
        const auto s = testsupport::SaveSnapshot(D, L"sentrel-status" + suffix);
        EXPECT_FALSE(s.File.empty());
        testsupport::ExpectControlsDrawn(s, D, D, s.Picture.Dominant());
        D.ModalResult = mrCancel;
      });
      f.ShowStatusDialog();

      TFormPtr<TfrmShowHint> hint = MakeForm<TfrmShowHint>();
      hint->Execute(TPoint(300, 300), mdtError, L"Sentrel", L"The destination is not available!", 0);
      shot = testsupport::SaveSnapshot(*hint, L"sentrel-hint" + suffix);
      EXPECT_FALSE(shot.File.empty());
      hint.reset();

      PushModalHandler([&](TForm& D) {
        const auto s = testsupport::SaveSnapshot(D, L"sentrel-filter" + suffix);
        EXPECT_FALSE(s.File.empty());
        D.ModalResult = mrOk;
      });
      f.bbFilter->Click();

      TStringList sources;
      sources.Add(w.src);
      sources.Add(w.dest);
      TFormPtr<TSelectListItemDialog> list = MakeForm<TSelectListItemDialog>();
      PushModalHandler([&](TForm& D) {
        const auto s = testsupport::SaveSnapshot(D, L"sentrel-list" + suffix);
        EXPECT_FALSE(s.File.empty());
        testsupport::ExpectControlsDrawn(s, D, D, s.Picture.Dominant());
        D.ModalResult = mrCancel;
      });
      list->Execute(TPoint(200, 200), L"Select directory to be monitored", L"Source directories found in the backup task \"t.buj\"", sources);
      EXPECT_EQ(PendingModalHandlers(), 0u);
      ClearModalHandlers();
    }
  }
  ApplyDarkStyle(false);
}

// The window takes its stored place and client size, moved into the work
// area, and stores them again when it closes.
TEST(MainWindow, PlaceAndSize) {
  TWindowFixture w(false);
  const int dw = w.c().Core.DWidth, dh = w.c().Core.DHeight;
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(w.ini, false);
    ini.WriteInteger(L"Config", L"Top", 40);
    ini.WriteInteger(L"Config", L"Left", 30);
    ini.WriteInteger(L"Config", L"Width", dw + 50);
    ini.WriteInteger(L"Config", L"Height", dh + 20);
    ini.UpdateFile();
  }
  w.form.reset();
  w.form = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, w.ini);
  EXPECT_EQ(w.form->Top(), 40);
  EXPECT_EQ(w.form->Left(), 30);
  EXPECT_EQ(w.form->ClientWidth(), dw + 50);
  EXPECT_EQ(w.form->ClientHeight(), dh + 20);
  w.form->SetBounds(70, 60, w.form->Width(), w.form->Height());
  w.form->Show();
  w.form->Close();
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(w.ini);
    EXPECT_EQ(ini.ReadInteger(L"Config", L"Top", 0), 60);
    EXPECT_EQ(ini.ReadInteger(L"Config", L"Left", 0), 70);
    EXPECT_EQ(ini.ReadInteger(L"Config", L"Width", 0), dw + 50);
  }
  // Far right of the screen: moved back inside.
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(w.ini, false);
    ini.WriteInteger(L"Config", L"Left", 30000);
    ini.UpdateFile();
  }
  w.form.reset();
  w.form = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, w.ini);
  EXPECT_LE(w.form->Left() + w.form->Width(), GetSystemMetrics(SM_CXSCREEN));
}

// A width saved in English is too small for the German texts: the window
// starts as wide as its German layout needs, at the saved place.
TEST(MainWindow, SavedWidthWidenedForTheLanguage) {
  TWindowFixture w(false);
  const int english = w.c().Core.DWidth;
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(w.ini, false);
    ini.WriteInteger(L"Config", L"Top", 40);
    ini.WriteInteger(L"Config", L"Left", 30);
    ini.WriteInteger(L"Config", L"Width", english);
    ini.UpdateFile();
  }
  w.form.reset();
  const std::wstring language = GetCurrentLanguage();
  UseLanguage(L"de");
  w.form = MakeForm<TfrmSentrel>(std::vector<std::wstring>{}, w.ini);
  UseLanguage(language);
  ASSERT_GT(w.c().Core.DWidth, english) << "the German texts need no more room";
  EXPECT_EQ(w.form->ClientWidth(), w.c().Core.DWidth);
  EXPECT_EQ(w.form->Top(), 40);
  EXPECT_EQ(w.form->Left(), 30);
  w.form->Show();
  testsupport::ExpectLayout(*w.form);
}

// The folder list shows an eye for a watched folder and the red mark for an
// invalid one at the entry's left edge, nothing for a folder that is off.
TEST(MainWindow, FolderListImages) {
  TWindowFixture w(false);
  w.c().Core.Tasks.push_back(std::make_unique<TMonTask>(w.tmp / L"gone.buj", w.src));
  TfrmSentrel& f = *w.form;
  f.Show();
  const auto count = [&](int Item, const std::function<bool(uint32_t)>& Match) {
    const auto shot = testsupport::SaveSnapshot(f, L"sentrel-folder-list");
    const RECT list = testsupport::RectInWindow(f.Handle(), f.lbDirs->Handle());
    RECT item{};
    SendMessageW(f.lbDirs->Handle(), LB_GETITEMRECT, Item, reinterpret_cast<LPARAM>(&item));
    const int left = list.left + item.left + f.lbDirs->CheckWidth();
    int n = 0;
    for (int y = list.top + item.top; y < list.top + item.bottom; ++y)
      for (int x = left; x < left + 16; ++x) n += Match(shot.Picture.At(x, y) & 0xFFFFFF) ? 1 : 0;
    return n;
  };
  const auto red = [](uint32_t c) { return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80; };
  const auto blue = [](uint32_t c) { return (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 90; };
  EXPECT_EQ(w.c().Core.Tasks[1]->MonStatus, mtInvalid);
  f.lbDirs->SetItemIndex(1);  // the first entry without the highlight
  EXPECT_EQ(count(0, red), 0);
  EXPECT_EQ(count(0, blue), 0);
  EXPECT_GE(count(1, red), 8);
  f.bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  ASSERT_EQ(f.lbDirs->ItemIndex(), 1);
  f.lbDirs->Invalidate();
  EXPECT_GE(count(0, blue), 6);
  f.bbStop->Click();
}

// The countdown's tick redraws the folder list without building it anew: a
// long list keeps its scroll position and selection while monitoring.
TEST(MainWindow, TickKeepsTheListScrolled) {
  TWindowFixture w(false);
  for (int i = 0; i < 29; ++i) w.c().Core.Tasks.push_back(std::make_unique<TMonTask>(w.tmp / L"t.buj", w.src));
  TfrmSentrel& f = *w.form;
  f.Show();
  ASSERT_EQ(f.lbDirs->Items.Count(), 30);
  f.bbStart->Click();
  ASSERT_TRUE(w.c().Monitoring());
  f.lbDirs->SetItemIndex(21);
  f.lbDirs->SetTopIndex(20);
  const int top = f.lbDirs->TopIndex();
  ASSERT_GT(top, 0);
  f.tmBackupTimer(f.tmBackup);
  EXPECT_EQ(f.lbDirs->TopIndex(), top);
  EXPECT_EQ(f.lbDirs->ItemIndex(), 21);
  EXPECT_EQ(f.lbDirs->Items[29], L"30: " + w.src);
  EXPECT_TRUE(f.lbDirs->Checked(29));
  // A folder taken off while idle is shown unchecked at once.
  f.bbStop->Click();
  w.c().Core.Tasks[29]->MonStatus = mtDisabled;
  f.tmBackupTimer(f.tmBackup);
  EXPECT_FALSE(f.lbDirs->Checked(29));
}

// The tray menu: the drawn first item, then the commands; Quit runs the
// final backup and ends.
TEST(MainWindow, TrayMenuItems) {
  TWindowFixture w(false);
  TMenuItem* root = w.form->pmTaskbar->Items();
  std::vector<std::wstring> captions;
  for (int i = 0; i < root->Count(); ++i) captions.push_back(root->Items(i)->Caption());
  EXPECT_THAT(captions, ElementsAre(L"Velmora", L"-", L"Start immediate backup", L"Start monitoring", L"-",
                                    L"Edit monitoring", L"Quit monitoring", L"-", L"Cancel"));
  EXPECT_TRUE(static_cast<bool>(root->Items(0)->OnDrawItem));
  TBitmap picture(120, 22);
  picture.Canvas().BrushColor = clWhite;
  picture.Canvas().FillRect(TRect(0, 0, 120, 22));
  root->Items(0)->OnDrawItem(root->Items(0), picture.Canvas(), TRect(0, 0, 120, 22), false);
  GdiFlush();
  EXPECT_EQ(picture.Pixels()[2 * 120 + 9] & 0xFFFFFF, 0x1F5FAFu);  // the logo's ground
  // The logo follows the window's resolution, there and back, and the item
  // makes room for it.
  for (int ppi : {144, 96}) {
    SCOPED_TRACE(ppi);
    w.form->ScaleForPPI(ppi);
    const int side = MulDiv(16, ppi, 96);
    TMeasureCanvas measure;
    int width = 0, height = 0;
    root->Items(0)->OnMeasureItem(root->Items(0), measure, width, height);
    EXPECT_GE(height, side + 4);
    TBitmap item(width, height);
    item.Canvas().BrushColor = clWhite;
    item.Canvas().FillRect(TRect(0, 0, width, height));
    root->Items(0)->OnDrawItem(root->Items(0), item.Canvas(), TRect(0, 0, width, height), false);
    GdiFlush();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((item.Pixels()[y * width + x] & 0xFFFFFF) == 0x1F5FAFu) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // The ground fills the logo but for its rim.
    EXPECT_NEAR(right - left + 1, side, side / 4);
    EXPECT_NEAR(bottom - top + 1, side, side / 4);
    EXPECT_GT(right, left);
  }
}
