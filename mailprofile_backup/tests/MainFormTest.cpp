// Tellvane's window over a fake Thunderbird folder and the stand-in main
// program: FormShow's preconditions, loading a task without dialogs, the
// placeholder, writing a changed task on close and on a profile switch, the
// tools (scheduled task, shortcut, log) as far as they go without the
// Task Scheduler.
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ui/MainForm.h"
#include "mailprofile_backup/ui/SelectProfileDlg.h"
#include "mailprofile_backup/ui/ShowFilesDlg.h"
#include "mailprofile_backup/tests/FakeThunderbird.h"
#include "mailprofile_backup/tests/PowerDouble.h"
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/mail/ui/NewPwdDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "foundation/WinShellLinks.h"
#include "platform/rtl/StrConv.h"
#include "foundation/ui/MsgDialogs.h"
#include "scheduling/ui/DesktopIconDlg.h"
#include "scheduling/TaskSchedDlg.h"
#include "scheduling/ui/TaskSchedForm.h"
#include "scheduling/tests/SchedDouble.h"
#include "foundation/ui/InputTextDlg.h"
#include "foundation/ui/SelectDlg.h"
#include "foundation/ui/ShowTextDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include "platform/rtl/Threads.h"
#include <gtest/gtest.h>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tellvane;
using testsupport::FakeThunderbird;
using testsupport::ReadBytes;
using testsupport::Section;
using testsupport::TScopedHook;
using testsupport::WriteBytes;

class TellvaneWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalHandlers();
    Tb.Folder(L"Profiles/a.default-release");
    Tb.Folder(L"Profiles/o");
    Tb.Profiles(Section(0, "other", "Profiles/o") + Section(1, "Profile A", "Profiles/a.default-release", true));
    Root = Tb.Dir.Path() + L"\\";
    const std::wstring qv = Root + L"main prog";
    CreateDirectoryW(qv.c_str(), nullptr);
    testsupport::InstallStandin(qv);
    Paths.AppPath = Root + L"AppData\\";
    Paths.UserPath = Root + L"Docs\\";
    Paths.ProgramDir = Root + L"prog\\";
    Paths.QvPath = qv + L"\\Velmora.exe";
    Paths.Tb = Tb.Tb;
    CreateDirectoryW(Paths.UserPath.c_str(), nullptr);
    Jobs = Root + L"jobs";
    CreateDirectoryW(Jobs.c_str(), nullptr);
    Ini = Root + L"settings.ini";
    Bu = Root + L"bu";
    Logs = Root + L"logs";
    Settings("Profile A", Bu);
  }
  void TearDown() override {
    Form.reset();
    EXPECT_EQ(PendingModalHandlers(), 0u);
    ClearModalHandlers();
  }
  void Settings(const std::string& Profile, const std::wstring& Dest) {
    WriteBytes(Ini, "[Config]\r\nMailProfile=" + Profile + "\r\nBackupDirectory=" + WideToAnsi(Dest) + "\r\n");
  }
  std::wstring TaskFile(const std::wstring& Profile) const { return Jobs + L"\\tb-" + Profile + L".buj"; }
  TMainForm& Make() {
    Form = MakeForm<TMainForm>(std::vector<std::wstring>{L"/ini:" + Ini, L"/taskdir:" + Jobs, L"/logdir:" + Logs},
                               Paths);
    Form->Ui.FolderDialog = [this](const std::wstring& Title, const std::wstring&, std::wstring& Folder) {
      Folders.push_back(Title);
      if (FolderAnswer.empty()) return false;
      Folder = FolderAnswer;
      return true;
    };
    Form->DesktopFolder = [this] { return Root; };
    return *Form;
  }
  TMainForm& Shown() {
    Make().Show();
    Application->ProcessMessages();
    return *Form;
  }
  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> v;
    for (const TUserReport& r : Boxes.Reports) v.push_back(r.Text);
    return v;
  }

  FakeThunderbird Tb;
  std::wstring Root, Jobs, Ini, Bu, Logs;
  TMailBackupPaths Paths;
  TFormPtr<TMainForm> Form;
  std::vector<std::wstring> Folders;
  std::wstring FolderAnswer;
  // Every box of the window, answered Yes unless the test says otherwise.
  testsupport::TRecorder Boxes{raYes};
};

TEST_F(TellvaneWindow, FormShowClosesForEachFailedPrecondition) {
  // No profiles.
  {
    const std::wstring keep = Paths.Tb.TbProf;
    Paths.Tb.TbProf = Root + L"none.ini";
    TMainForm& f = Shown();
    EXPECT_FALSE(f.Visible());
    ASSERT_EQ(Boxes.Reports.size(), 1u);
    EXPECT_TRUE(Boxes.Reports[0].Text.ends_with(L"\r\nNo Thunderbird profiles found!"))
        << Boxes.Reports[0].Text;
    Paths.Tb.TbProf = keep;
    Boxes.Take();
  }
  // No main program.
  {
    const std::wstring keep = Paths.QvPath;
    Paths.QvPath.clear();
    TMainForm& f = Shown();
    EXPECT_FALSE(f.Visible());
    ASSERT_EQ(Boxes.Reports.size(), 1u);
    EXPECT_TRUE(Boxes.Reports[0].Text.ends_with(L"\r\n\"Velmora.exe\" not found on this system!"))
        << Boxes.Reports[0].Text;
    Paths.QvPath = keep;
    Boxes.Take();
  }
  // No backup folder: asked for; cancel closes, a choice is shown.
  Settings("Profile A", L"");
  EXPECT_FALSE(Shown().Visible());
  EXPECT_EQ(Folders, std::vector<std::wstring>{L"Select destination directory"});
  FolderAnswer = Root + L"chosen";
  TMainForm& f = Shown();
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.leBackupDir->Text(), FolderAnswer);
  EXPECT_EQ(f.Backup->RealDir, FolderAnswer);
  // A profile not in the list: the choice; cancel closes.
  Settings("gone", Bu);
  PushModalHandler([](TForm& D) { dynamic_cast<TSelectProfileDialog&>(D).btnCancel->Click(); });
  EXPECT_FALSE(Shown().Visible());
  PushModalHandler([](TForm& D) {
    auto& d = dynamic_cast<TSelectProfileDialog&>(D);
    d.lbProfiles->SetItemIndex(0);
    d.btnOk->Click();
  });
  TMainForm& g = Shown();
  EXPECT_TRUE(g.Visible());
  EXPECT_EQ(g.Backup->MailProfile, L"other");
  EXPECT_EQ(g.leProfile->Text(), g.Backup->ProfileList.GetProfileName(L"other"));
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;
}

// A task with fixed password and mail, loaded while each page shows: no
// dialog opens and nothing counts as changed.
TEST_F(TellvaneWindow, LoadingATaskOpensNoDialog) {
  TBackupTask task;
  task.Encrypt = 1;
  task.FixPassword = true;
  task.Password = "fixed-pass";
  task.MailMode = mmError;
  task.MailData.SMTP = L"smtp.example";
  task.MailData.Recipients = L"a@example";
  task.SyncMode = 1;
  task.UseRecycler = true;
  task.Compress = false;
  task.LogFile = 2;
  TBackupSources sources;
  sources.Destination = Bu;
  for (const wchar_t* p : {L"Profile A", L"other"})
    ASSERT_TRUE(WriteBackupTask(TaskFile(p), task, sources, Boxes));
  int modals = 0;
  for (int page = 0; page < 4; ++page) {
    TMainForm& f = Shown();
    f.pcOptions->SetActivePageIndex(page);
    f.ChangeProfile(L"other");
    f.ChangeProfile(L"Profile A");
    PushModalHandler([&](TForm& D) {
      ++modals;
      D.ModalResult = mrCancel;
    });
    // The page "Options" shows what was loaded before it was first shown.
    f.pcOptions->SetActivePage(f.tsOptions);
    EXPECT_EQ(PendingModalHandlers(), 1u) << page;
    ClearModalHandlers();
    EXPECT_TRUE(f.gbEncrypt->Checked());
    EXPECT_TRUE(f.cbFixPwd->Checked() && f.cbFixPwd->Enabled() && f.btnCryptPassword->Enabled());
    EXPECT_TRUE(f.cbMail->Checked());
    EXPECT_TRUE(f.cbSync->Checked() && f.cbSyncRecycle->Checked() && f.cbSyncRecycle->Enabled());
    EXPECT_TRUE(f.cbNoComp->Checked());
    EXPECT_EQ(f.rgLog->ItemIndex(), 1);
    EXPECT_EQ(f.Backup->Task.Password, "fixed-pass");
    EXPECT_EQ(f.Backup->Task.MailMode, mmError);
    EXPECT_FALSE(f.Backup->Changed) << page;
  }
  EXPECT_EQ(modals, 0);
  EXPECT_TRUE(Boxes.Reports.empty());
}

// The pages "Options", "Status window" and "Selections" are made when they
// first show; until then their values live in the record: a window closed
// without showing them writes the settings and the task as they were read,
// and a page shown later shows them.
TEST_F(TellvaneWindow, PagesMadeWhenFirstShownKeepTheirValuesMeanwhile) {
  WriteBytes(Ini, "[Config]\r\nMailProfile=Profile A\r\nBackupDirectory=" + WideToAnsi(Bu) +
                      "\r\nWaitTime=7\r\nStatusWindow=0\r\nStatusOnTop=1\r\nExcludedFiles=a.lock,b.db\r\n");
  TBackupTask task;
  task.SyncMode = 1;
  task.UseRecycler = true;
  TBackupSources sources;
  sources.Destination = Bu;
  ASSERT_TRUE(WriteBackupTask(TaskFile(L"Profile A"), task, sources, Boxes));
  {
    TMainForm& f = Shown();
    const std::vector<TTabSheet*> late{f.tsOptions, f.tsStatus, f.tsSelections};
    for (TTabSheet* page : late) EXPECT_FALSE(page->IsBuilt()) << WideToUtf8(page->Caption());
    EXPECT_EQ(f.cbSync, nullptr);
    f.cbNoComp->SetChecked(true);  // the task is written on close
    SendMessageW(f.Handle(), WM_CLOSE, 0, 0);
    Application->ProcessMessages();
    EXPECT_FALSE(f.Visible());
    for (TTabSheet* page : late) EXPECT_FALSE(page->IsBuilt()) << WideToUtf8(page->Caption());
  }
  auto setting = [this](const wchar_t* Name) {
    return TUnicodeIniFile::CreateForRead(Ini).ReadString(L"Config", Name, L"-");
  };
  EXPECT_EQ(setting(L"WaitTime"), L"7");
  EXPECT_EQ(setting(L"StatusWindow"), L"0");
  EXPECT_EQ(setting(L"StatusOnTop"), L"1");
  EXPECT_EQ(setting(L"ExcludedFiles"), L"a.lock,b.db");
  TBackupTask t;
  ASSERT_TRUE(LoadBackupTask(TaskFile(L"Profile A"), t));
  EXPECT_FALSE(t.Compress);
  EXPECT_EQ(t.SyncMode, 1);
  EXPECT_TRUE(t.UseRecycler);

  TMainForm& g = Shown();
  g.pcOptions->SetActivePage(g.tsOptions);
  EXPECT_TRUE(g.cbSync->Checked() && g.cbSyncRecycle->Checked() && g.cbSyncRecycle->Enabled());
  EXPECT_FALSE(g.cbMail->Checked());
  g.pcOptions->SetActivePage(g.tsStatus);
  EXPECT_EQ(g.cbxStatus->ItemIndex(), 0);
  EXPECT_EQ(g.reWait->Value(), 7);
  EXPECT_EQ(g.paStat->Visible(), SecondsPanelVisible(0));
  EXPECT_TRUE(g.cbStatusOnTop->Checked());
  g.pcOptions->SetActivePage(g.tsSelections);
  ASSERT_EQ(g.lbExcludedFiles->Items.Count(), 2);
  EXPECT_EQ(g.lbExcludedFiles->Items[1], L"b.db");
  EXPECT_FALSE(g.Backup->Changed);
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;
}

TEST_F(TellvaneWindow, VolumePlaceholderNeedsALabel) {
  TMainForm& f = Shown();
  f.PickPlaceholder = [](TPoint) { return std::wstring(L"%volume%"); };
  f.VolumeLabel = [](const std::wstring&) { return std::wstring(); };
  const std::wstring before = f.leBackupDir->Text();
  f.btnPlaceholder->Click();
  EXPECT_EQ(f.leBackupDir->Text(), before);
  EXPECT_FALSE(f.Backup->Changed);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{
                            L"Placeholder for volume name is only available for source directories on same drive!"});
  f.VolumeLabel = [](const std::wstring&) { return std::wstring(L"DATA"); };
  f.btnPlaceholder->Click();
  EXPECT_EQ(f.leBackupDir->Text(), before + L"%volume%");
  EXPECT_EQ(f.Backup->DestDir, before + L"%volume%");
  EXPECT_TRUE(f.Backup->Changed);
}

// Closing by the title bar and choosing another profile write a changed task;
// a task that cannot be written keeps the window and the profile.
TEST_F(TellvaneWindow, ChangedTaskWrittenOnCloseAndProfileSwitch) {
  TMainForm& f = Shown();
  f.cbNoComp->SetChecked(true);
  EXPECT_TRUE(f.Backup->Changed);
  SendMessageW(f.Handle(), WM_CLOSE, 0, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(f.Visible());
  TBackupTask t;
  ASSERT_TRUE(LoadBackupTask(TaskFile(L"Profile A"), t));
  EXPECT_FALSE(t.Compress);

  TMainForm& g = Shown();
  EXPECT_TRUE(g.cbNoComp->Checked());
  g.pcOptions->SetActivePage(g.tsOptions);
  g.cbSync->SetChecked(true);
  PushModalHandler([](TForm& D) {
    auto& d = dynamic_cast<TSelectProfileDialog&>(D);
    d.lbProfiles->SetItemIndex(0);
    d.btnOk->Click();
  });
  g.bbProfile->Click();
  EXPECT_EQ(g.Backup->MailProfile, L"other");
  ASSERT_TRUE(LoadBackupTask(TaskFile(L"Profile A"), t));
  EXPECT_EQ(t.SyncMode, 1);
  EXPECT_FALSE(g.cbSync->Checked());
  EXPECT_FALSE(g.Backup->Changed);

  // Read-only: the write fails, the window stays, the profile too.
  SetFileAttributesW(TaskFile(L"Profile A").c_str(), FILE_ATTRIBUTE_READONLY);
  g.ChangeProfile(L"Profile A");
  g.cbSync->SetChecked(false);
  PushModalHandler([](TForm& D) {
    auto& d = dynamic_cast<TSelectProfileDialog&>(D);
    d.lbProfiles->SetItemIndex(0);
    d.btnOk->Click();
  });
  g.bbProfile->Click();
  EXPECT_EQ(g.Backup->MailProfile, L"Profile A");
  ASSERT_EQ(Boxes.Reports.size(), 1u);
  EXPECT_NE(Boxes.Reports[0].Text.find(L"Error saving task"), std::wstring::npos) << Boxes.Reports[0].Text;
  SendMessageW(g.Handle(), WM_CLOSE, 0, 0);
  Application->ProcessMessages();
  EXPECT_TRUE(g.Visible());
  EXPECT_EQ(Boxes.Reports.size(), 2u);
  SetFileAttributesW(TaskFile(L"Profile A").c_str(), FILE_ATTRIBUTE_NORMAL);
  g.Close();
  EXPECT_FALSE(g.Visible());
}

// A backup started from the window runs the main program (here the
// stand-in, showing a window until the test ends it): meanwhile the caption
// says so, the buttons that start a run or change the profile are off, a
// restore or move asked for (a click queued before, an accelerator) is
// refused, the window does not close, and nothing else starts.
TEST_F(TellvaneWindow, NothingStartsWhileTheMainProgramRuns) {
  const std::wstring qv = Root + L"main prog";
  WriteBytes(qv + L"\\standin.ini", "delay=600000\r\ntitle=Backup runs\r\n");
  TMainForm& f = Shown();
  ASSERT_TRUE(f.Visible());
  const std::wstring idle = f.Caption();
  std::wstring caption;
  std::vector<bool> enabled;
  std::vector<std::wstring> refusals;
  bool visible = false;
  std::thread watcher([&] {
    HWND w = nullptr;
    for (int i = 0; i < 2400 && !(w = FindWindowW(L"VelmoraStandin", L"Backup runs")); ++i) Sleep(50);
    TThread::Queue(nullptr, [&, w] {
      caption = f.Caption();
      for (TButton* b : {f.bbProfile, f.bbBackup, f.bbRestore, f.bbMove}) enabled.push_back(b->Enabled());
      f.bbRestoreClick(f.bbRestore);
      f.bbMoveClick(f.bbMove);
      f.Close();
      visible = f.Visible();
      refusals = BoxTexts();
      DWORD pid = 0;
      if (w) GetWindowThreadProcessId(w, &pid);
      if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
        TerminateProcess(h, 0);
        CloseHandle(h);
      }
    });
  });
  f.bbBackup->Click();
  watcher.join();

  EXPECT_EQ(caption, idle + L" - Velmora is running");
  EXPECT_EQ(enabled, std::vector<bool>(4, false));
  EXPECT_EQ(refusals, std::vector<std::wstring>(2, L"Velmora is already running for this profile!"));
  EXPECT_TRUE(visible);
  const std::string log = ReadBytes(qv + L"\\standin.log");
  size_t calls = 0;
  for (size_t at = log.find("--- call"); at != std::string::npos; at = log.find("--- call", at + 1)) ++calls;
  EXPECT_EQ(calls, 1u) << log;
  // Afterwards as before.
  EXPECT_EQ(f.Caption(), idle);
  for (TButton* b : {f.bbProfile, f.bbBackup, f.bbRestore, f.bbMove}) EXPECT_TRUE(b->Enabled());
  EXPECT_EQ(BoxTexts().size(), 2u);
  f.Close();
  EXPECT_FALSE(f.Visible());
}

// Encryption armed by a press on "Use fixed password", the password asked
// once through the new-password dialog, then written with the task.
TEST_F(TellvaneWindow, FixedPasswordThroughTheDialog) {
  TMainForm& f = Shown();
  f.gbEncrypt->CheckBox->SetChecked(true);  // as a click
  EXPECT_TRUE(f.cbFixPwd->Enabled());
  EXPECT_FALSE(f.btnCryptPassword->Enabled());
  PushModalHandler([](TForm& D) {
    auto& d = dynamic_cast<TNewPwdDialog&>(D);
    EXPECT_EQ(d.Caption(), L"File encryption");
    d.edtPwd->SetText(L"long-secret");
    d.edtRepPwd->SetText(L"long-secret");
    d.btnOk->Click();
  });
  f.cbFixPwdMouseDown(f.cbFixPwd);
  f.cbFixPwd->SetChecked(true);
  EXPECT_TRUE(f.btnCryptPassword->Enabled());
  EXPECT_EQ(f.Backup->Task.Password, "long-secret");
  // Without the press no dialog.
  f.cbFixPwd->SetChecked(false);
  f.cbFixPwd->SetChecked(true);
  EXPECT_EQ(f.Backup->Task.Password, "");
  EXPECT_TRUE(f.Backup->Changed);
}

TEST_F(TellvaneWindow, ToolsRefusals) {
  TMainForm& f = Shown();
  // The window has not asked the scheduler yet.
  EXPECT_EQ(nullptr, f.TaskScheduler);
  // No connection: the connection's text.
  f.ConnectScheduler();
  f.TaskSchedStatus = E_ACCESSDENIED;
  f.bbWinTask->Click();
  ASSERT_EQ(Boxes.Reports.size(), 1u);
  EXPECT_EQ(Boxes.Reports[0].Text, TaskSchedulerErrorText(E_ACCESSDENIED));
  // No log yet.
  f.bbShowLog->Click();
  ASSERT_EQ(Boxes.Reports.size(), 2u);
  EXPECT_EQ(Boxes.Reports[1].Text.rfind(L"Log file not found: ", 0), 0u) << Boxes.Reports[1].Text;
  // An empty backup folder.
  f.leBackupDir->SetText(L"");
  f.bbWinTask->Click();
  f.bbBackupShortcut->Click();
  ASSERT_EQ(Boxes.Reports.size(), 4u);
  EXPECT_EQ(Boxes.Reports[2].Text, L"Destination: No directory specified!");
  EXPECT_EQ(Boxes.Reports[3].Text, L"Destination: No directory specified!");
}

TEST_F(TellvaneWindow, DesktopShortcut) {
  TMainForm& f = Shown();
  f.ExePath = Root + L"prog\\Tellvane.exe";
  f.pcOptions->SetActivePage(f.tsStatus);
  f.cbxStatus->SetItemIndex(1);
  f.reWait->SetValue(7);
  // A backup folder typed in this session: the shortcut's run finds it in the
  // settings before the window ever closed.
  const std::wstring typed = Root + L"typed bu";
  f.leBackupDir->SetText(typed);
  PushModalHandler([](TForm& D) {
    auto& d = dynamic_cast<TDesktopIconDialog&>(D);
    EXPECT_EQ(d.Caption(), L"Backup mail data");
    EXPECT_EQ(d.edShortcut->Text(), L"Backup tb-Profile A");
    EXPECT_EQ(d.edDescription->Text().rfind(L"Thunderbird mail backup: ", 0), 0u) << d.edDescription->Text();
    // The default profile, shown as "Default user", is one task.
    EXPECT_EQ(d.edTasks->Text(), L"Default user");
    EXPECT_FALSE(d.cbParallel->Visible());
    d.OKBtn->Click();
  });
  f.bbBackupShortcut->Click();
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(Ini).ReadString(L"Config", L"BackupDirectory", L""), typed);
  const std::wstring link = Root + L"Backup tb-Profile A.lnk";
  std::wstring target, args, work, desc;
  bool runAs = true;
  ASSERT_HRESULT_SUCCEEDED(ReadShellLink(link, target, args, runAs, work, desc));
  EXPECT_EQ(target, f.ExePath);
  // The options as the dialog writes them.
  EXPECT_EQ(args, L"\"Profile A\" /prompt:delay /hide /wait:7 /status:normal /force");
  EXPECT_EQ(AddPathDelimiter(work), f.Backup->JobDir);
  EXPECT_EQ(desc.rfind(L"Thunderbird mail backup: ", 0), 0u);
  EXPECT_FALSE(runAs);
  EXPECT_TRUE(testsupport::FileExists(TaskFile(L"Profile A")));
  // An existing link with No stays as it was.
  const std::string before = ReadBytes(link);
  Boxes.DefaultAnswer = raNo;
  f.reWait->SetValue(9);
  PushModalHandler([](TForm& D) { dynamic_cast<TDesktopIconDialog&>(D).OKBtn->Click(); });
  f.bbBackupShortcut->Click();
  ASSERT_EQ(Boxes.Reports.size(), 1u);
  EXPECT_EQ(Boxes.Reports[0].Text, L"Replace existing desktop shortcut \"Backup tb-Profile A\"?");
  EXPECT_EQ(ReadBytes(link), before);
  // A link that cannot be made.
  Boxes.DefaultAnswer = raYes;
  f.DesktopFolder = [this] { return Root + L"no such folder\\"; };
  PushModalHandler([](TForm& D) { dynamic_cast<TDesktopIconDialog&>(D).OKBtn->Click(); });
  f.bbBackupShortcut->Click();
  ASSERT_EQ(Boxes.Reports.size(), 2u);
  EXPECT_EQ(Boxes.Reports[1].Text.rfind(L"Error creating desktop shortcut!\r\n", 0), 0u)
      << Boxes.Reports[1].Text;
}

// The scheduled task over the service double: a new one goes through the
// wizard with the profile's arguments; an existing one offers Run, Edit and
// Remove with its status.
TEST_F(TellvaneWindow, ScheduledTaskOverTheServiceDouble) {
  scheddouble::TSchedulerApiDouble api;
  TMainForm& f = Shown();
  ASSERT_TRUE(f.TaskDialog());
  ASSERT_HRESULT_SUCCEEDED(f.TaskSchedStatus);
  TTaskScheduleWizard& w = f.TaskDialog()->Wizard;
  w.ExePath = Root + L"prog\\Tellvane.exe";
  w.CurrentUser = L"me";
  w.DomainUser = L"HOST\\me";
  int pages = 0;
  w.ShowPages = [&](TWizardPages&, bool ProgPage) {
    EXPECT_FALSE(ProgPage);
    ++pages;
    return static_cast<int>(mrOk);
  };
  f.pcOptions->SetActivePage(f.tsStatus);
  f.cbxStatus->SetItemIndex(1);
  f.reWait->SetValue(7);
  std::wstring proposed;
  PushModalHandler([&](TForm& D) {
    auto& d = dynamic_cast<TInputTextDialog&>(D);
    proposed = d.TextFeld->Text();
    d.ModalResult = mrOk;
  });
  f.bbWinTask->Click();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(proposed, L"Thunderbird Backup-Profile A");
  ASSERT_EQ(api.Root()->Registered.size(), 1u);
  auto& d = static_cast<scheddouble::TDefinitionDouble&>(*api.Root()->Registered[0]);
  EXPECT_EQ(d.DataText, L"Tellvane-Profile A");
  ASSERT_EQ(d.Actions_->Items.size(), 1u);
  EXPECT_EQ(d.Actions_->Items[0]->Texts[TActionProp::Arguments],
            L"\"Profile A\" /prompt:delay /wait:7 /status:normal /hide /force");
  EXPECT_TRUE(testsupport::FileExists(TaskFile(L"Profile A")));
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;

  // An existing task: the choice shows its status; Run runs it, Edit opens
  // the wizard on it, Remove deletes it.
  ASSERT_EQ(api.Root()->Tasks.size(), 1u);
  api.Root()->Tasks[0]->TaskState = 4;  // running
  const std::wstring name = L"Thunderbird Backup-Profile A";
  auto choose = [&](int Button) {
    std::wstring title, text;
    std::vector<std::wstring> buttons;
    PushModalHandler([&, Button](TForm& D) {
      auto& s = dynamic_cast<TSelectDialog&>(D);
      title = s.Caption();
      text = s.stCaption->Caption();
      for (TButton* b : s.Buttons) buttons.push_back(b->Caption());
      if (Button < 0)
        s.ModalResult = mrCancel;
      else
        s.Buttons[Button]->Click();
    });
    api.Log->Take();
    f.bbWinTask->Click();
    EXPECT_EQ(title, L"Scheduled task for mail profile: Profile A");
    EXPECT_EQ(text, L"Status: Running\r\nLast run time: \r\nNext run time: ");
    EXPECT_EQ(buttons, (std::vector<std::wstring>{L"Run", L"Edit", L"Remove", L"Cancel"}));
    std::vector<std::wstring> acts;
    for (const std::wstring& c : api.Log->Take())
      if (c.starts_with(L"Task.Run") || c.starts_with(L"Root.DeleteTask") ||
          c.starts_with(L"Root.RegisterTaskDefinition"))
        acts.push_back(c.substr(0, c.find(L", ")));
    return acts;
  };
  EXPECT_EQ(choose(-1), std::vector<std::wstring>{});
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(choose(0), std::vector<std::wstring>{L"Task.Run(\"" + name + L"\""});
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(choose(1), std::vector<std::wstring>{L"Root.RegisterTaskDefinition(\"" + name + L"\""});
  EXPECT_EQ(pages, 2);
  ASSERT_EQ(api.Root()->Tasks.size(), 1u);
  api.Root()->Tasks[0]->TaskState = 4;
  EXPECT_EQ(choose(2), std::vector<std::wstring>{L"Root.DeleteTask(\"" + name + L"\""});
  EXPECT_EQ(pages, 2);
  EXPECT_TRUE(api.Root()->Tasks.empty());
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;
}

// The log viewer on the task's log, with its title, filter and both markers.
TEST_F(TellvaneWindow, BackupLogInTheViewer) {
  TMainForm& f = Shown();
  ASSERT_TRUE(f.Backup->WriteTask(f.Backup->BuTaskName, false));
  CreateDirectoryW(Logs.c_str(), nullptr);
  const std::wstring log = Logs + L"\\tb-Profile A.log";
  f.bbShowLog->Click();
  ASSERT_EQ(BoxTexts(), std::vector<std::wstring>{L"Log file not found: " + log});
  WriteBytes(log, "Velmora - first run\r\n  copied\r\nVelmora - second run\r\n  *** cannot read a.msf\r\n");
  bool shown = false;
  std::wstring filter;
  TScopedHook open(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    if (auto* o = dynamic_cast<TOpenDialog*>(&D)) filter = o->Filter;
    return false;
  });
  PushModalHandler([&](TForm& D) {
    auto& v = dynamic_cast<TShowTextDialog&>(D);
    shown = true;
    EXPECT_NE(v.Caption().find(L" - Show log file"), std::wstring::npos) << v.Caption();
    EXPECT_EQ(v.PrevSectBtn->Hint(), L"Previous section");
    EXPECT_EQ(v.NextSectBtn->Hint(), L"Next section");
    EXPECT_EQ(v.PrevErrBtn->Hint(), L"Previous error");
    EXPECT_EQ(v.NextErrBtn->Hint(), L"Next error");
    // Opened at the end: back to the error, then to its section.
    v.PrevError();
    EXPECT_EQ(v.Memo->SelText(), L"  *** ");
    EXPECT_EQ(v.Memo->CaretLine(), 3);
    v.PrevSection();
    EXPECT_EQ(v.Memo->SelText(), L"Velmora -");
    EXPECT_EQ(v.Memo->CaretLine(), 2);
    v.OpenBtn->Click();
    v.ModalResult = mrOk;
  });
  f.bbShowLog->Click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(filter, L"Log files|*.log|all|*.*");
  EXPECT_EQ(Boxes.Reports.size(), 1u);
}

// Mail settings through the mail dialog on the page "Options"; "Edit" on an
// unchecked box opens it once; cancel unchecks.
TEST_F(TellvaneWindow, MailThroughTheDialog) {
  TMainForm& f = Shown();
  f.pcOptions->SetActivePage(f.tsOptions);
  int dialogs = 0;
  PushModalHandler([&](TForm& D) {
    auto& m = dynamic_cast<TMailDialog&>(D);
    ++dialogs;
    EXPECT_EQ(m.lbTask->Caption(), L"Backup mail data");
    m.ModalResult = mrCancel;
  });
  f.MailBtn->Click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(f.cbMail->Checked());
  EXPECT_EQ(f.Backup->Task.MailMode, mmNone);
  EXPECT_TRUE(f.Backup->Changed);
  // While another page shows, the box opens nothing.
  f.pcOptions->SetActivePage(f.tsSettings);
  f.cbMail->SetChecked(true);
  EXPECT_EQ(PendingModalHandlers(), 0u);
  EXPECT_EQ(dialogs, 1);
}

// The four pages in both styles at 96 and 144 dpi; at 144 dpi the lists are
// rescaled and each exclusion list ends level with its edit button.
TEST_F(TellvaneWindow, Pictures) {
  for (bool dark : {false, true})
    for (int ppi : {96, 144}) {
      SetDarkStyleName(L"Windows10 Dark");
      ApplyDarkStyle(dark);
      TMainForm& f = Shown();
      if (ppi != 96) {
        f.ScaleForPPI(ppi);
        f.OnAfterMonitorDpiChanged(&f, 96, ppi);
      }
      f.SetBounds(10, 10, f.Width(), f.Height());
      // Made at the form's resolution when first needed.
      f.tsStatus->Build();
      f.tsSelections->Build();
      for (auto [list, button] : {std::pair{f.lbExcludedFiles, f.bbEditFiles}, std::pair{f.lbExcludedTypes, f.bbEditTypes}})
        EXPECT_EQ(list->Top() + list->Height(), button->Top() + button->Height()) << ppi;
      EXPECT_EQ(f.cbxStatus->ItemHeight(), MulDiv(18, ppi, 96));
      // Each label right above its edit.
      for (TLabeledEdit* e : {f.leProfile, f.leMailDir, f.leBackupDir}) {
        const TLabel& l = *e->EditLabel();
        EXPECT_EQ(l.Top() + l.Height() + e->LabelSpacing, e->Top()) << ppi << " " << WideToUtf8(l.Caption());
        EXPECT_EQ(l.Left(), e->Left()) << ppi;
      }
      const wchar_t* names[] = {L"settings", L"options", L"status", L"selections"};
      for (int page = 0; page < 4; ++page) {
        f.pcOptions->SetActivePageIndex(page);
        const auto shot = testsupport::SaveSnapshot(
            f, std::wstring(L"tellvane-") + names[page] + (dark ? L"-dark-" : L"-light-") + std::to_wstring(ppi));
        EXPECT_FALSE(shot.File.empty());
        ASSERT_FALSE(shot.Picture.Empty());
        const uint32_t background = shot.Picture.Dominant();
        if (dark)
          EXPECT_LT(testsupport::Brightness(background), 80);
        else
          EXPECT_GT(testsupport::Brightness(background), 160);
        testsupport::ExpectControlsDrawn(shot, f, *f.pcOptions->ActivePage(), background);
        // Between the tabs and the page only the strip's frame: no rows of
        // the native (light) body showing in the dark style.
        if (dark) {
          const RECT pc = testsupport::RectInWindow(f.Handle(), f.pcOptions->Handle());
          const RECT pg = testsupport::RectInWindow(f.Handle(), f.pcOptions->ActivePage()->Handle());
          int lightRows = 0;
          for (int y = pc.top; y < pg.top; ++y) {
            int light = 0;
            for (int x = pg.left; x < pg.right; ++x) light += testsupport::Brightness(shot.Picture.At(x, y)) > 160;
            lightRows += light > (pg.right - pg.left) / 2;
          }
          EXPECT_LE(lightRows, 2) << names[page] << " " << ppi;
        }
      }
      Form.reset();
    }
  ApplyDarkStyle(false);
}

// Every form of Tellvane laid out in every case (96 and 144 dpi, light and
// dark, English and German): the main window on each page of its options,
// the status page with each way the status window shows (the seconds panel
// comes and goes); the profile choice and the file view through their
// real calls.
class LayoutSweep : public TellvaneWindow {};

TEST_F(LayoutSweep, EveryFormOfTellvane) {
  using testsupport::ExpectLayout;
  testsupport::ForEachLayoutCase([this](const testsupport::TLayoutCase& c) {
    {
      TMainForm& f = Make();
      if (c.German) EXPECT_EQ(f.tsStatus->Caption(), L"Statusfenster");
      c.Scale(f);
      f.Show();
      Application->ProcessMessages();
      ASSERT_FALSE(f.leProfile->Text().empty());
      for (int page = 0; page < f.pcOptions->PageCount(); ++page) {
        SCOPED_TRACE(WideToUtf8(f.pcOptions->Page(page)->Caption()));
        f.pcOptions->SetActivePageIndex(page);
        // The picture runs the check too.
        EXPECT_FALSE(testsupport::SaveSnapshot(f, L"tellvane-page" + std::to_wstring(page) + c.Suffix()).File.empty());
      }
      f.pcOptions->SetActivePage(f.tsStatus);
      for (int mode = 0; mode < f.cbxStatus->Items.Count(); ++mode) {
        SCOPED_TRACE(mode);
        f.cbxStatus->SetItemIndex(mode);
        f.cbxStatusCloseUp(f.cbxStatus);
        ASSERT_EQ(f.paStat->Showing(), SecondsPanelVisible(mode));
        ExpectLayout(f);
      }
      Form.reset();
    }
    {
      SCOPED_TRACE("profile choice");
      TProfileList list;
      ASSERT_TRUE(FindProfiles(Tb.Tb, list));
      ASSERT_GE(list.Count(), 2);
      // The question makes its dialog; it is scaled as a move to the case's monitor would.
      PushModalHandler([&c](TForm& F) {
        c.Scale(F);
        ExpectLayout(F);
        F.ModalResult = mrCancel;
      });
      std::wstring profile;
      SelectProfile(TPoint{-1, -1}, list, profile);
    }
    {
      SCOPED_TRACE("file view");
      TFormPtr<TShowFilesDialog> d = MakeForm<TShowFilesDialog>();
      c.Scale(*d);
      PushModalHandler([](TForm& F) {
        auto& v = dynamic_cast<TShowFilesDialog&>(F);
        EXPECT_GT(v.lvFiles->ItemCount(), 0);
        ExpectLayout(F);
        F.ModalResult = mrCancel;
      });
      d->Show(_(L"Mail profile") + L": Profile A", Tb.Tb.TbApp);
    }
    EXPECT_EQ(PendingModalHandlers(), 0u);
  });
}

// An unattended run of the window's backup ends the session through the
// system's power actions, with no question before.
TEST_F(TellvaneWindow, UnattendedRunEndsTheSession) {
  TPowerDouble power;
  TScopedHook hook(SetPowerApi, &power);
  for (const wchar_t* action : {L"/end:logoff", L"/end:restart", L"/suspend:hibernate"}) {
    Form = MakeForm<TMainForm>(std::vector<std::wstring>{L"/ini:" + Ini, L"/taskdir:" + Jobs, L"/force", action},
                               Paths);
    EXPECT_TRUE(Form->CheckForce()) << action;
  }
  EXPECT_EQ(power.Calls,
            (std::vector<std::wstring>{L"exit 16 2147483648", L"restart 2147483648", L"hibernate00"}));
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;
}

// F11 names the focused control: a radio group's caption, a labelled edit's
// label, a button's hint.
TEST_F(TellvaneWindow, F11ShowsWhatAControlIs) {
  TMainForm& f = Shown();
  const struct {
    TControl* Control;
    const wchar_t* Text;
  } Cases[] = {{f.leBackupDir, L"Backup directory"},
               {f.rgLog->Button(1), L"Log file"},
               {f.btDest, L"Select backup directory"}};
  for (const auto& c : Cases) {
    f.pcOptions->SetActivePage(c.Control == f.rgLog->Button(1) ? f.tsSettings : f.pcOptions->ActivePage());
    f.SetActiveControl(c.Control);
    Boxes.Take();
    WORD key = VK_F11;
    f.FormKeyDown(&f, key, TShiftState());
    EXPECT_EQ(key, 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{c.Text});
  }
}

// The tests that need the focus, run alone (mailprofile_backup_focus).
class TellvaneFocus : public TellvaneWindow {};

// Posts a key press to a control and lets the message loop handle it.
void PressKey(TControl& Target, WORD Key) {
  PostMessageW(Target.Handle(), WM_KEYDOWN, Key, 1);
  PostMessageW(Target.Handle(), WM_KEYUP, Key, 0xC0000001);
  Application->ProcessMessages();
}

// A user's click on a button: it takes the focus, then clicks.
void ClickButton(TButton& B) {
  PostMessageW(B.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(B.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Application->ProcessMessages();
}

void Focus(TControl& C) {
  C.SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(C.Focused());
}

// Enter in a field starts nothing, the Start backup button's own Enter does;
// Tab reaches the option tabs and Ctrl+Tab / Ctrl+Shift+Tab turn the pages.
TEST_F(TellvaneFocus, KeyboardTurnsThePagesAndOnlyTheButtonsEnterStartsABackup) {
  TMainForm& f = Shown();
  int starts = 0;
  const auto running = f.Backup->OnRunning;
  f.Backup->OnRunning = [&](bool Running) {
    starts += Running ? 1 : 0;
    running(Running);
  };
  f.BringToFront();
  for (TControl* field : std::initializer_list<TControl*>{f.leBackupDir, f.cbCalendar}) {
    Focus(*field);
    PressKey(*field, VK_RETURN);
  }
  EXPECT_EQ(starts, 0);
  Focus(*f.bbBackupShortcut);
  PressKey(*f.bbBackupShortcut, VK_TAB);
  EXPECT_TRUE(f.pcOptions->Focused());
  PressKey(*f.pcOptions, VK_TAB);
  EXPECT_TRUE(f.cbNoComp->Focused());
  {
    testsupport::THeldKeys ctrl({VK_CONTROL});
    PressKey(*f.cbNoComp, VK_TAB);
    EXPECT_EQ(f.pcOptions->ActivePage(), f.tsOptions);
    PressKey(*f.pcOptions, VK_TAB);
    EXPECT_EQ(f.pcOptions->ActivePage(), f.tsStatus);
  }
  {
    testsupport::THeldKeys ctrlShift({VK_CONTROL, VK_SHIFT});
    PressKey(*f.pcOptions, VK_TAB);
    EXPECT_EQ(f.pcOptions->ActivePage(), f.tsOptions);
  }
  Focus(*f.bbBackup);
  PressKey(*f.bbBackup, VK_RETURN);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(Boxes.Reports.empty()) << Boxes.Reports[0].Text;
}

// A number outside 1..99 in the seconds field keeps the user in until it is
// mended, except for Quit, which stores the last accepted value.
TEST_F(TellvaneFocus, QuitGoesThroughAWrongNumber) {
  TMainForm& f = Shown();
  f.pcOptions->SetActivePage(f.tsStatus);
  f.cbxStatus->SetItemIndex(1);
  f.reWait->SetValue(7);
  f.BringToFront();
  Focus(*f.reWait);
  f.reWait->SelectAll();
  for (wchar_t k : std::wstring(L"150")) f.reWait->Perform(WM_CHAR, k, 1);
  f.leBackupDir->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please enter a number from 1 to 99."});
  EXPECT_TRUE(f.reWait->Focused());
  ClickButton(*f.bbQuit);
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(TUnicodeIniFile::CreateForRead(Ini).ReadInteger(L"Config", L"WaitTime", 0), 7);
}

// Help and F1 without the help file say so.
TEST_F(TellvaneWindow, HelpSaysWhenTheHelpFileIsMissing) {
  TMainForm& f = Shown();
  ASSERT_FALSE(testsupport::FileExists(HelpFileName()));
  f.bbHelp->Click();
  f.BringToFront();
  PressKey(*f.leBackupDir, VK_F1);
  const std::wstring missing = L"Help file \"" + HelpFileName() + L"\" not found!";
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>(2, missing));
}

// The program line names the program; the file view's title the profile.
TEST_F(TellvaneWindow, ProgramLineAndFileViewTitle) {
  TMainForm& f = Shown();
  const std::wstring name = ProgramVersionInfo.InternalName;
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(f.laProg->Caption().rfind(name + BitnessText() + L" (", 0), 0u) << f.laProg->Caption();
  std::wstring title;
  PushModalHandler([&](TForm& D) {
    title = D.Caption();
    D.ModalResult = mrCancel;
  });
  f.bbShowFiles->Click();
  EXPECT_EQ(title, L"Mail profile: Default user");
}

}  // namespace
