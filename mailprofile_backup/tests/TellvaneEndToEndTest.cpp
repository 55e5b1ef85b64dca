// Tellvane.exe started unattended over a Thunderbird folder in the Wine
// user's own roaming application data, made here and removed afterwards.
// Runs alone from the ctest entry "mailprofile_backup_e2e".
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtils.h"
#include "mailprofile_backup/ui/MainForm.h"
#include "mailprofile_backup/ProfileList.h"
#include "mailprofile_backup/ui/SelectProfileDlg.h"
#include "mailprofile_backup/tests/FakeThunderbird.h"
#include "mailprofile_backup/tests/UserThunderbird.h"
#include "crypto_mail/crypto/Crypt.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/InputTextDlg.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/tests/SchedDouble.h"
#include "tools/testsupport/Recorder.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Runs the real program with a profile name and /force, so no window has to be answered. The
// evidence is standin.log, where the double put in place of Velmora.exe leaves its command line
// and the task's lines.
TEST(TellvaneEndToEnd, UnattendedBackup) {
  const std::wstring tbApp = GetAppDataFolder() + L"\\Thunderbird\\";
  // Comes before the first change to the folder, because this is the real path in the user's
  // application data.
  testsupport::TSetAside aside(GetAppDataFolder() + L"\\Thunderbird");
  CreateDirectoryW(tbApp.c_str(), nullptr);
  // Parents come first: CreateDirectoryW makes only the last folder of a path.
  for (const wchar_t* f : {L"Profiles", L"Profiles\\pa.Profile A", L"Profiles\\d.default-release"})
    CreateDirectoryW((tbApp + f).c_str(), nullptr);
  // The default is the other profile, so the checks below show that the name on the command line
  // decides.
  WriteBytes(tbApp + L"profiles.ini", "[Install1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n\r\n" +
                                          testsupport::Section(0, "default-release", "Profiles/d.default-release") +
                                          testsupport::Section(1, "Profile A", "Profiles/pa.Profile A"));
  WriteBytes(tbApp + L"installs.ini", "[1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n");

  TempDir dir;
  // The space in the folder name makes the test depend on correct quoting of the program path.
  const std::wstring prog = dir / L"Tell vane";
  CreateDirectoryW(prog.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Tellvane.exe").c_str(), (prog + L"\\Tellvane.exe").c_str(),
                        FALSE));
  testsupport::InstallStandin(prog);
  const std::wstring ini = dir / L"settings.ini", jobs = dir / L"jobs", bu = dir / L"backup", logs = dir / L"logs";
  CreateDirectoryW(jobs.c_str(), nullptr);
  // Names a different backup folder from the one in /backupdir. The command line has to win, so
  // "elsewhere" must neither be created nor appear as the destination.
  const std::string settings = "[Config]\r\nBackupDirectory=" + WideToAnsi(dir / L"elsewhere") + "\r\n";
  WriteBytes(ini, settings);

  // The profile name contains a space and needs its own quotes. The two commas in /exclude stand
  // for an empty item in the middle.
  const long rc = testsupport::RunAndWait(L"\"" + prog + L"\\Tellvane.exe\" \"Profile A\" /force /ini:" + ini +
                                              L" /taskdir:" + jobs + L" /backupdir:" + bu + L" /logdir:" + logs +
                                              L" /prompt:silent /exclude:Trash,,Junk",
                                          dir.Path(), 120000);
  EXPECT_EQ(rc, 0);

  const std::wstring task = jobs + L"\\tb-Profile A.buj";
  const std::string log = ReadBytes(prog + L"\\standin.log");
  // The log is UTF-8, so the paths are converted before they are searched for.
  const std::string u8 = WideToUtf8(prog);
  // Checks the whole command line up to its line end, so an extra or reordered switch fails too.
  EXPECT_NE(log.find("cmdline: \"" + u8 + "\\Velmora.exe\" \"" + WideToUtf8(task) +
                     "\" /startapp:tellvane /prompt:silent /status:normal /hide /force\n"),
            std::string::npos)
      << log;
  const std::string profile = WideToUtf8(tbApp) + "Profiles\\pa.Profile A";
  // These are lines of the task file, ending in CR LF. The /exclude items follow the six default
  // masks, so Trash is Mask006, the empty item Mask007 and Junk Mask008.
  for (const std::string& line : std::vector<std::string>{
           "Destination=" + WideToUtf8(bu), "LogName=" + WideToUtf8(logs) + "\\%taskname%.log",
        "Source=" + profile, "Source=" + profile + "\\calendar-data", "Mask006=Trash", "Mask007=", "Mask008=Junk",
        std::string("[Mail]"), std::string("Port=25")})
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
  // The backup folder also records where each profile lives, so the path can be found from the
  // backup.
  EXPECT_EQ(ReadBackupProfilePath(bu + L"\\bu-profiles.ini", L"Profile A"), Utf8ToWide(profile));
  // An unattended run must not save its command-line values as settings.
  EXPECT_EQ(ReadBytes(ini), settings);
  EXPECT_FALSE(DirectoryExists(dir / L"elsewhere"));
}

// The texts of the visible windows of process Pid that show Text, each
// window's caption and its controls' texts on one line; Close: those
// windows are sent WM_CLOSE.
struct TBoxSearch {
  DWORD Pid;
  std::wstring Text;
  // With this set, each match is also asked to close during the search.
  bool Close;
  std::vector<std::wstring> Found;
};

// Param points to the string that SearchBox is building. Hidden controls are left out, and a space
// goes before each text so that neighbours do not run together.
BOOL CALLBACK AddChildText(HWND Child, LPARAM Param) {
  wchar_t text[512] = {};
  GetWindowTextW(Child, text, 512);
  if (IsWindowVisible(Child)) *reinterpret_cast<std::wstring*>(Param) += std::wstring(L" ") + text;
  return TRUE;
}

// Called by EnumWindows for each top-level window, with a TBoxSearch behind Param. It returns TRUE
// in all cases so the search goes on and further matches are collected as well.
BOOL CALLBACK SearchBox(HWND Wnd, LPARAM Param) {
  auto* s = reinterpret_cast<TBoxSearch*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  // The process is compared first, so a window of another program with the same text is neither
  // reported nor closed.
  if (pid != s->Pid || !IsWindowVisible(Wnd)) return TRUE;
  wchar_t caption[512] = {};
  GetWindowTextW(Wnd, caption, 512);
  std::wstring all = caption;
  EnumChildWindows(Wnd, &AddChildText, reinterpret_cast<LPARAM>(&all));
  if (all.find(s->Text) == std::wstring::npos) return TRUE;
  s->Found.push_back(all);
  // Posted, not sent: the call returns at once and does not wait for the other process to handle
  // the message.
  if (s->Close) PostMessageW(Wnd, WM_CLOSE, 0, 0);
  return TRUE;
}

// Waits until a window of Child shows Text and closes it; false when the
// process ended first or none showed it within two minutes.
bool CloseWindowShowing(testsupport::TChild& Child, const std::wstring& Text) {
  // 2400 rounds of 50 ms make the two minutes. Checking Running each time ends the wait early when
  // the program has already gone.
  for (int i = 0; i < 2400 && Child.Running(); ++i) {
    // A new search each round, so Found holds what is visible now.
    TBoxSearch s{Child.Pid(), Text, true, {}};
    EnumWindows(&SearchBox, reinterpret_cast<LPARAM>(&s));
    // True means that the close message is on its way; the window may still be there for a moment.
    if (!s.Found.empty()) return true;
    Sleep(50);
  }
  return false;
}

// Started as a new user starts it: without a Thunderbird profile the
// program says so and ends, and its settings file stays as it was; one it
// could not read is named before and kept.
TEST(TellvaneEndToEnd, EndingBeforeTheWindowLeavesTheSettings) {
  testsupport::TSetAside aside(GetAppDataFolder() + L"\\Thunderbird");
  TempDir dir;
  const std::wstring exe = dir / L"Tellvane.exe";
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Tellvane.exe").c_str(), exe.c_str(), FALSE));
  testsupport::InstallStandin(dir.Path());
  const std::wstring ini = dir / L"settings.ini", jobs = dir / L"jobs";
  const struct {
    const char* Name;
    std::string Settings;
    const wchar_t* FirstBox;
  } cases[] = {
      {"read", "[Config]\r\nMailProfile=Profile A\r\nBackupDirectory=D:\\bu\r\nWaitTime=7\r\nStatusWindow=1\r\n",
       L"No Thunderbird profiles found!"},
      {"unreadable", std::string("\0\0\0\x01garbage\0 without a section\r\n", 32),
       L"could not be read: it holds no section. It is not overwritten."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(ini, c.Settings);
    testsupport::TChild child;
    // Neither a profile nor /force is given, so the program starts as it does for a user and shows
    // its messages.
    ASSERT_TRUE(child.Start(L"\"" + exe + L"\" /ini:\"" + ini + L"\" /taskdir:\"" + jobs + L"\"", {}, dir.Path()));
    EXPECT_TRUE(CloseWindowShowing(child, c.FirstBox)) << WideToUtf8(child.Windows());
    // In the "read" case the first box was already this one and is closed; waiting for it again
    // would fail.
    if (c.FirstBox != std::wstring(L"No Thunderbird profiles found!")) {
      EXPECT_TRUE(CloseWindowShowing(child, L"No Thunderbird profiles found!")) << WideToUtf8(child.Windows());
    }
    EXPECT_EQ(child.Wait(60000), 0) << WideToUtf8(child.Windows());
    // Compared byte for byte, which for the unreadable file includes its zero bytes.
    EXPECT_EQ(ReadBytes(ini), c.Settings);
  }
}

// Counts the occurrences of Part in Text.
size_t Count(const std::string& Text, const std::string& Part) {
  size_t n = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// The window as a user has it: the backup folder asked for, the profile
// chosen, a fixed password, "Close automatically" with 7
// seconds, a backup; then the scheduled task (over the service double) and
// the desktop shortcut, whose command lines run Tellvane.exe unattended
// from the suite's default settings folder.
TEST(TellvaneEndToEnd, WindowThenShortcutAndScheduledTask) {
  testsupport::TUserThunderbird tb;
  TempDir dir;
  const std::wstring prog = dir / L"Tell vane";
  CreateDirectoryW(prog.c_str(), nullptr);
  const std::wstring exe = prog + L"\\Tellvane.exe";
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Tellvane.exe").c_str(), exe.c_str(), FALSE));
  testsupport::InstallStandin(prog);
  const std::wstring jobs = dir / L"jobs", bu = dir / L"backup", desktop = dir / L"desktop";
  CreateDirectoryW(jobs.c_str(), nullptr);
  CreateDirectoryW(desktop.c_str(), nullptr);

  // The test program runs from another folder, so the paths are pointed at the copy. The settings
  // folder is then worked out from the same values.
  tellvane::TMailBackupPaths paths = tellvane::SystemPaths();
  paths.ProgramDir = prog + L"\\";
  paths.QvPath = prog + L"\\Velmora.exe";
  const std::wstring settings = ProgramSettingsFolder(paths.AppPath, paths.ProgramDir);
  const std::wstring mainIni = settings + L"Velmora.ini", ownIni = settings + L"Tellvane.ini";
  std::filesystem::create_directories(settings);
  // Both files lie in the suite's real settings folder, so they are put aside before the test
  // writes there. The folder must exist by then.
  testsupport::TSetAside mainAside(mainIni), ownAside(ownIni);
  // The later unattended starts carry no /taskdir, so this entry is how they find the jobs folder.
  WriteBytes(mainIni, "[Config]\r\nJobDir=" + WideToAnsi(jobs) + "\r\n");

  // Answers Yes to questions and keeps them, so an unexpected message box shows up as a report and
  // does not stop the test.
  testsupport::TRecorder boxes(raYes);
  // Declared outside the form's block, because the registered task is read after the form is gone.
  scheddouble::TSchedulerApiDouble api;
  // No handler from an earlier test may answer the dialogs of this one.
  ClearModalHandlers();
  {
    auto f = MakeForm<tellvane::TMainForm>(std::vector<std::wstring>{}, paths);
    // Takes the place of the folder dialog and picks the backup folder at once.
    f->Ui.FolderDialog = [&](const std::wstring&, const std::wstring&, std::wstring& Folder) {
      Folder = bu;
      return true;
    };
    // Shortcuts go to a folder of the test, not to the user's desktop.
    f->DesktopFolder = [&] { return desktop + L"\\"; };
    // The running process is the test itself; shortcuts have to start the copied Tellvane.exe.
    f->ExePath = exe;
    // Pushed before Show, because the profile dialog opens during it and the call returns only
    // once the dialog is answered. The same order holds for the handlers below.
    PushModalHandler([](TForm& D) {
      auto& d = dynamic_cast<TSelectProfileDialog&>(D);
      // Looks for the name in the entry and not for a position, so the order of the list does not
      // matter.
      for (int i = 0; i < d.lbProfiles->Items.Count(); ++i)
        if (d.lbProfiles->Items[i].find(L"Profile A") != std::wstring::npos) d.lbProfiles->SetItemIndex(i);
      d.btnOk->Click();
    });
    f->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(f->Visible());
    ASSERT_EQ(f->Backup->MailProfile, L"Profile A");
    EXPECT_EQ(f->Backup->JobDir, jobs + L"\\");
    EXPECT_EQ(f->leBackupDir->Text(), bu);

    // A fixed password.
    f->gbEncrypt->CheckBox->SetChecked(true);
    PushModalHandler([](TForm& D) {
      auto& d = dynamic_cast<TNewPwdDialog&>(D);
      d.edtPwd->SetText(L"file-secret");
      d.edtRepPwd->SetText(L"file-secret");
      d.btnOk->Click();
    });
    // A real click sends the mouse-down before the box changes its state, and the calls keep that
    // order.
    f->cbFixPwdMouseDown(f->cbFixPwd);
    f->cbFixPwd->SetChecked(true);
    // Mail settings through the mail dialog; its nested forms (recipient
    // input, password) each get a handler of their own.
    f->pcOptions->SetActivePage(f->tsOptions);
    PushModalHandler([](TForm& D) {
      auto& d = dynamic_cast<TMailDialog&>(D);
      d.edServer->SetText(L"smtp.example.org");
      d.edUsername->SetText(L"robot");
      d.edSender->SetText(L"robot@example.org");
      d.edReply->SetText(L"robot@example.org");
      // Pushed from inside the mail dialog's handler, directly before the button that opens the
      // nested form, so it meets that form and not the mail dialog.
      PushModalHandler([](TForm& P) {
        auto& p = dynamic_cast<TNewPwdDialog&>(P);
        p.edtPwd->SetText(L"mail-secret");
        p.btnOk->Click();
      });
      d.bbPasswordClick(d.bbPassword);
      PushModalHandler([](TForm& I) {
        auto& i = dynamic_cast<TInputTextDialog&>(I);
        i.TextFeld->SetText(L"admin@example.org");
        i.btnOk->Click();
      });
      d.btnAddRecClick(d.btnAddRec);
      d.btnOk->Click();
    });
    f->MailBtn->Click();
    // None left over shows that each expected dialog really opened; one that stayed away would
    // leave its handler waiting.
    EXPECT_EQ(PendingModalHandlers(), 0u);
    EXPECT_TRUE(f->cbMail->Checked());
    // "Close automatically", 7 seconds, then the backup.
    f->pcOptions->SetActivePage(f->tsStatus);
    // This choice and the 7 seconds set below show up in the command lines as /prompt:delay and
    // /wait:7.
    f->cbxStatus->SetItemIndex(1);
    f->cbxStatusCloseUp(f->cbxStatus);
    f->reWait->SetValue(7);
    f->bbBackup->Click();
    // The message after << is evaluated only on failure, so Reports[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(boxes.Reports.empty()) << WideToUtf8(boxes.Reports[0].Text);

    // The scheduled task over the double, then the shortcut.
    ASSERT_TRUE(f->TaskDialog());
    TTaskScheduleWizard& w = f->TaskDialog()->Wizard;
    w.ExePath = exe;
    // Confirms the wizard without showing its pages, which leaves the task as the form prepared
    // it.
    w.ShowPages = [](TWizardPages&, bool) { return static_cast<int>(mrOk); };
    PushModalHandler([](TForm& D) { dynamic_cast<TInputTextDialog&>(D).ModalResult = mrOk; });
    f->bbWinTask->Click();
    // Two shortcuts: options the run ignores chosen in the dialog.
    PushModalHandler([](TForm& D) {
      auto& d = dynamic_cast<TDesktopIconDialog&>(D);
      // Unticking the action gives /noaction, and ActErr gives /erractions:5. The suggested name
      // is kept, so the file is "Backup tb-Profile A.lnk".
      d.cbAction->SetChecked(false);
      d.ActErr = 5;
      d.OKBtn->Click();
    });
    f->bbBackupShortcut->Click();
    PushModalHandler([](TForm& D) {
      auto& d = dynamic_cast<TDesktopIconDialog&>(D);
      d.edShortcut->SetText(L"Backup parallel");
      d.cbParallel->SetChecked(true);
      d.OKBtn->Click();
    });
    f->bbBackupShortcut->Click();
    EXPECT_EQ(PendingModalHandlers(), 0u);
    EXPECT_TRUE(boxes.Reports.empty()) << WideToUtf8(boxes.Reports[0].Text);
    f->Close();
    Application->ProcessMessages();
    EXPECT_FALSE(f->Visible());
  }
  ClearModalHandlers();

  const std::wstring task = jobs + L"\\tb-Profile A.buj";
  // The start expected from the window, from both shortcuts and from the scheduled task alike;
  // only the number of times it is logged grows.
  const std::string line = "cmdline: \"" + WideToUtf8(prog) + "\\Velmora.exe\" \"" + WideToUtf8(task) +
                           "\" /startapp:tellvane /prompt:delay /wait:7 /status:normal /hide /force\n";
  EXPECT_EQ(Count(ReadBytes(prog + L"\\standin.log"), line), 1u) << ReadBytes(prog + L"\\standin.log");
  // Read from the file the window wrote, so these checks cover the way from the controls to the
  // stored task.
  TBackupTask loaded;
  ASSERT_TRUE(LoadBackupTask(task, loaded));
  EXPECT_EQ(loaded.Password, "file-secret");
  EXPECT_TRUE(loaded.FixPassword);
  EXPECT_EQ(loaded.MailMode, mmAlways);
  EXPECT_EQ(loaded.MailData.SMTP, L"smtp.example.org");
  EXPECT_EQ(loaded.MailData.Recipients, L"admin@example.org");
  EXPECT_EQ(loaded.MailData.Password, L"mail-secret");
  {
    // Stored encrypted: the key holds a secret text, never the password.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
    // Read as a plain key, past LoadBackupTask, to see the stored form and not the decrypted one.
    const std::wstring stored = ini.ReadString(L"Mail", L"Password", L"");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(L"mail-secret"), std::wstring::npos);
    EXPECT_EQ(AnsiToWide(DecryptString(DescrambleKey(SuiteKeyText), WideToAnsi(stored))), L"mail-secret");
  }

  // The shortcuts' command lines, as the shell starts them (the window's
  // scheduler connection took COM with it); the host's lnkinfo reads the
  // same fields.
  const struct {
    const wchar_t* Name;
    const wchar_t* Args;
  } links[] = {
      {L"Backup tb-Profile A", L"\"Profile A\" /prompt:delay /hide /noaction /erractions:5 /wait:7 /status:normal /force"},
      {L"Backup parallel", L"\"Profile A\" /prompt:delay /parallel /hide /wait:7 /status:normal /force"},
  };
  // The backup from the window is already in the log, so the two shortcuts bring the count to 2
  // and 3 and the scheduled task to 4.
  size_t runs = 1;
  for (const auto& l : links) {
    SCOPED_TRACE(WideToUtf8(l.Name));
    const std::wstring link = desktop + L"\\" + l.Name + L".lnk";
    std::wstring target, args, work, desc;
    // Starts as true, so the check below passes only if reading the link really sets it.
    bool runAs = true;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT read = ReadShellLink(link, target, args, runAs, work, desc);
    // Each successful CoInitializeEx needs its own CoUninitialize, a failed one none. Done before
    // the assertion, which may leave the test.
    if (SUCCEEDED(com)) CoUninitialize();
    ASSERT_HRESULT_SUCCEEDED(read);
    EXPECT_EQ(target, exe);
    EXPECT_EQ(args, l.Args);
    EXPECT_EQ(AddPathDelimiter(work), jobs + L"\\");
    EXPECT_EQ(desc, L"Thunderbird mail backup: Profile A");
    EXPECT_FALSE(runAs);
    const std::map<std::string, std::string> info = testsupport::LinkInfo(link, dir / L"lnkinfo.txt");
    // A field that lnkinfo does not list comes back as "-", so the comparison fails with a
    // readable text where at() alone would throw.
    auto field = [&](const char* Name) { return info.count(Name) ? info.at(Name) : std::string("-"); };
    EXPECT_EQ(field("Local path"), WideToUtf8(exe)) << testing::PrintToString(info);
    EXPECT_EQ(field("Command line arguments"), WideToUtf8(l.Args));
    EXPECT_EQ(AddPathDelimiter(Utf8ToWide(field("Working directory"))), jobs + L"\\");
    EXPECT_EQ(field("Description"), WideToUtf8(desc));
    // The unattended run ignores them: the same main-program start.
    EXPECT_EQ(testsupport::RunAndWait(L"\"" + target + L"\" " + args, work, 60000), 0);
    EXPECT_EQ(Count(ReadBytes(prog + L"\\standin.log"), line), ++runs) << WideToUtf8(args);
  }
  // The scheduled task's.
  ASSERT_EQ(api.Root()->Registered.size(), 1u);
  // The cast relies on the double's scheduler holding definitions of its own type.
  auto& d = static_cast<scheddouble::TDefinitionDouble&>(*api.Root()->Registered[0]);
  ASSERT_EQ(d.Actions_->Items.size(), 1u);
  const std::wstring taskArgs = d.Actions_->Items[0]->Texts[TActionProp::Arguments];
  EXPECT_EQ(testsupport::RunAndWait(L"\"" + exe + L"\" " + taskArgs, jobs, 60000), 0);
  // The fourth identical start: the task's arguments lead to the same command line as the window
  // and the shortcuts.
  EXPECT_EQ(Count(ReadBytes(prog + L"\\standin.log"), line), runs + 1) << WideToUtf8(taskArgs);
}

}  // namespace
