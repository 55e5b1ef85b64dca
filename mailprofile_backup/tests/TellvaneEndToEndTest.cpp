// Tellvane.exe started unattended over a Thunderbird folder in the Wine
// user's own roaming application data, made here and removed afterwards.
// Runs alone from the ctest entry "mailprofile_backup_e2e".
#include "platform/rtl/Win.h"
#include "foundation/InitProg.h"
#include "mailprofile_backup/MainForm.h"
#include "mailprofile_backup/ProfileList.h"
#include "mailprofile_backup/SelectProfileDlg.h"
#include "mailprofile_backup/tests/FakeThunderbird.h"
#include "mailprofile_backup/tests/UserThunderbird.h"
#include "crypto_mail/mail/BuMailDlg.h"
#include "crypto_mail/mail/NewPwdDlg.h"
#include "foundation/PathUtils.h"
#include "foundation/WinShellLinks.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/MsgDialogs.h"
#include "scheduling/DesktopIconDlg.h"
#include "scheduling/TaskSchedForm.h"
#include "scheduling/tests/SchedDouble.h"
#include "tools/testsupport/ScopedHook.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

TEST(TellvaneEndToEnd, UnattendedBackup) {
  if (!testsupport::AskedForByName("TellvaneEndToEnd")) GTEST_SKIP() << "runs from its own ctest entry";
  const std::wstring tbApp = GetAppDataFolder() + L"\\Thunderbird\\";
  if (DirectoryExists(tbApp)) GTEST_SKIP() << "the user has a Thunderbird folder of its own";
  struct TRemove {
    std::wstring Folder;
    ~TRemove() { testsupport::RemoveTree(Folder); }
  } remove{tbApp};
  CreateDirectoryW(tbApp.c_str(), nullptr);
  for (const wchar_t* f : {L"Profiles", L"Profiles\\pa.Profile A", L"Profiles\\d.default-release"})
    CreateDirectoryW((tbApp + f).c_str(), nullptr);
  WriteBytes(tbApp + L"profiles.ini", "[Install1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n\r\n" +
                                          testsupport::Section(0, "default-release", "Profiles/d.default-release") +
                                          testsupport::Section(1, "Profile A", "Profiles/pa.Profile A"));
  WriteBytes(tbApp + L"installs.ini", "[1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n");

  TempDir dir;
  const std::wstring prog = dir / L"Tell vane";
  CreateDirectoryW(prog.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Tellvane.exe").c_str(), (prog + L"\\Tellvane.exe").c_str(),
                        FALSE));
  testsupport::InstallStandin(prog);
  const std::wstring ini = dir / L"settings.ini", jobs = dir / L"jobs", bu = dir / L"backup", logs = dir / L"logs";
  CreateDirectoryW(jobs.c_str(), nullptr);
  const std::string settings = "[Config]\r\nBackupDirectory=" + WideToAnsi(dir / L"elsewhere") + "\r\n";
  WriteBytes(ini, settings);

  const long rc = testsupport::RunAndWait(L"\"" + prog + L"\\Tellvane.exe\" \"Profile A\" /force /ini:" + ini +
                                              L" /taskdir:" + jobs + L" /backupdir:" + bu + L" /logdir:" + logs +
                                              L" /prompt:silent /exclude:Trash,,Junk",
                                          dir.Path(), 120000);
  EXPECT_EQ(rc, 0);

  const std::wstring task = jobs + L"\\tb-Profile A.buj";
  const std::string log = ReadBytes(prog + L"\\standin.log");
  const std::string u8 = WideToUtf8(prog);
  EXPECT_NE(log.find("cmdline: \"" + u8 + "\\Velmora.exe\" \"" + WideToUtf8(task) +
                     "\" /startapp:tellvane /prompt:silent /status:normal /hide /force\n"),
            std::string::npos)
      << log;
  const std::string profile = WideToUtf8(tbApp) + "Profiles\\pa.Profile A";
  for (const std::string& line : std::vector<std::string>{
           "Destination=" + WideToUtf8(bu), "LogName=" + WideToUtf8(logs) + "\\%taskname%.log",
        "Source=" + profile, "Source=" + profile + "\\calendar-data", "Mask006=Trash", "Mask007=", "Mask008=Junk",
        std::string("[Mail]"), std::string("Port=25")})
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(ReadBackupProfilePath(bu + L"\\bu-profiles.ini", L"Profile A"), Utf8ToWide(profile));
  EXPECT_EQ(ReadBytes(ini), settings);
  EXPECT_FALSE(DirectoryExists(dir / L"elsewhere"));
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
  if (!testsupport::AskedForByName("TellvaneEndToEnd")) GTEST_SKIP() << "runs from its own ctest entry";
  testsupport::TUserThunderbird tb;
  if (!tb.Made) GTEST_SKIP() << "the user has a Thunderbird folder of its own";
  TempDir dir;
  const std::wstring prog = dir / L"Tell vane";
  CreateDirectoryW(prog.c_str(), nullptr);
  const std::wstring exe = prog + L"\\Tellvane.exe";
  ASSERT_TRUE(CopyFileW((testsupport::ExeFolder() + L"\\Tellvane.exe").c_str(), exe.c_str(), FALSE));
  testsupport::InstallStandin(prog);
  const std::wstring jobs = dir / L"jobs", bu = dir / L"backup", desktop = dir / L"desktop";
  CreateDirectoryW(jobs.c_str(), nullptr);
  CreateDirectoryW(desktop.c_str(), nullptr);

  tellvane::TMailBackupPaths paths = tellvane::SystemPaths();
  paths.ProgramDir = prog + L"\\";
  paths.QvPath = prog + L"\\Velmora.exe";
  const std::wstring settings = tellvane::MailBackupSettingsFolder(paths.AppPath, paths.ProgramDir);
  const std::wstring mainIni = settings + L"Velmora.ini", ownIni = settings + L"Tellvane.ini";
  if (testsupport::FileExists(mainIni) || testsupport::FileExists(ownIni))
    GTEST_SKIP() << "the default settings folder holds settings of its own";
  std::filesystem::create_directories(settings);
  struct TRemove {
    std::vector<std::wstring> Files;
    ~TRemove() {
      for (const auto& f : Files) DeleteFileW(f.c_str());
    }
  } remove{{mainIni, ownIni}};
  WriteBytes(mainIni, "[Config]\r\nJobDir=" + WideToAnsi(jobs) + "\r\n");

  std::vector<TMsgBoxCall> boxes;
  testsupport::TScopedHook box(SetMsgBoxHook, [&](const TMsgBoxCall& C) {
    boxes.push_back(C);
    return static_cast<int>(mrYes);
  });
  scheddouble::TSchedulerApiDouble api;
  ClearModalHandlers();
  {
    auto f = MakeForm<tellvane::TMainForm>(std::vector<std::wstring>{}, paths);
    f->Ui.FolderDialog = [&](const std::wstring&, const std::wstring&, std::wstring& Folder) {
      Folder = bu;
      return true;
    };
    f->DesktopFolder = [&] { return desktop + L"\\"; };
    f->ExePath = exe;
    PushModalHandler([](TForm& D) {
      auto& d = dynamic_cast<TSelectProfileDialog&>(D);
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
    f->cbFixPwdMouseDown(f->cbFixPwd);
    f->cbFixPwd->SetChecked(true);
    // "Close automatically", 7 seconds, then the backup.
    f->pcOptions->SetActivePage(f->tsStatus);
    f->cbxStatus->SetItemIndex(1);
    f->cbxStatusCloseUp(f->cbxStatus);
    f->reWait->SetValue(7);
    f->bbBackup->Click();
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes[0].Text);

    // The scheduled task over the double, then the shortcut.
    ASSERT_TRUE(f->TaskScheduleDialog);
    TTaskScheduleWizard& w = f->TaskScheduleDialog->Wizard;
    w.ExePath = exe;
    w.ShowPages = [](TWizardPages&, bool) { return static_cast<int>(mrOk); };
    PushModalHandler([](TForm& D) { dynamic_cast<TInputTextDialog&>(D).ModalResult = mrOk; });
    f->bbWinTask->Click();
    PushModalHandler([](TForm& D) { dynamic_cast<TDesktopIconDialog&>(D).OKBtn->Click(); });
    f->bbBackupShortcut->Click();
    EXPECT_EQ(PendingModalHandlers(), 0u);
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes[0].Text);
    f->Close();
    Application->ProcessMessages();
    EXPECT_FALSE(f->Visible());
  }
  ClearModalHandlers();

  const std::wstring task = jobs + L"\\tb-Profile A.buj";
  const std::string line = "cmdline: \"" + WideToUtf8(prog) + "\\Velmora.exe\" \"" + WideToUtf8(task) +
                           "\" /startapp:tellvane /prompt:delay /wait:7 /status:normal /hide /force\n";
  EXPECT_EQ(Count(ReadBytes(prog + L"\\standin.log"), line), 1u) << ReadBytes(prog + L"\\standin.log");
  TBackupTask loaded;
  ASSERT_TRUE(LoadBackupTask(task, loaded));
  EXPECT_EQ(loaded.Password, "file-secret");
  EXPECT_TRUE(loaded.FixPassword);

  // The shortcut's command line, as the shell starts it (the window's
  // scheduler connection took COM with it).
  std::wstring target, args, work, desc;
  bool runAs = true;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT read = ReadShellLink(desktop + L"\\Backup tb-Profile A.lnk", target, args, runAs, work, desc);
  if (SUCCEEDED(com)) CoUninitialize();
  ASSERT_HRESULT_SUCCEEDED(read);
  EXPECT_EQ(target, exe);
  EXPECT_EQ(AddPathDelimiter(work), jobs + L"\\");
  EXPECT_FALSE(runAs);
  EXPECT_EQ(testsupport::RunAndWait(L"\"" + target + L"\" " + args, work, 60000), 0);
  EXPECT_EQ(Count(ReadBytes(prog + L"\\standin.log"), line), 2u) << WideToUtf8(args);
  // The scheduled task's.
  ASSERT_EQ(api.Root()->Registered.size(), 1u);
  auto& d = static_cast<scheddouble::TDefinitionDouble&>(*api.Root()->Registered[0]);
  ASSERT_EQ(d.Actions_->Items.size(), 1u);
  const std::wstring taskArgs = d.Actions_->Items[0]->Texts[TActionProp::Arguments];
  EXPECT_EQ(testsupport::RunAndWait(L"\"" + exe + L"\" " + taskArgs, jobs, 60000), 0);
  EXPECT_EQ(Count(ReadBytes(prog + L"\\standin.log"), line), 3u) << WideToUtf8(taskArgs);
}

}  // namespace
