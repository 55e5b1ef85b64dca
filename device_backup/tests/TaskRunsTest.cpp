// Task files with a device behind them, the start step, the log file and the
// desktop shortcut.
#include "platform/rtl/Win.h"
#include "device_backup/tests/BackupFixture.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinShellLinks.h"
#include "device_backup/MainForm.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::ReadBytes;
using testsupport::TScopedHook;

namespace {

class Tasks : public testsupport::BackupFixture {
 protected:
  void SetUp() override {
    DeviceFile(L"Phone\\DCIM\\Camera\\a.jpg", "photo", EncodeDate(2024, 3, 1));
    DeviceFile(L"Phone\\Music\\b.mp3", "song", EncodeDate(2024, 3, 1));
  }
  // Records every box and answers with the next of Answers (then mrNo). The
  // hook is copied for each box: the answers live here.
  TScopedHook Boxes(std::vector<int> Answers) {
    boxes_.clear();
    answers_ = std::move(Answers);
    return TScopedHook(SetMsgBoxHook, [this](const TMsgBoxCall& C) {
      boxes_.push_back(C);
      if (boxes_.size() > answers_.size()) return static_cast<int>(mrNo);
      return answers_[boxes_.size() - 1];
    });
  }
  std::vector<int> answers_;
  std::vector<TMsgBoxCall> boxes_;
};

TEST_F(Tasks, FoldersAtAnyDepthComeBackAndVanishedOnesAreNamed) {
  TDeviceBackup& b = Open();
  b.Job.Folders = {L"Phone\\DCIM\\Camera", L"Phone\\Gone", L"Phone\\Music"};
  const std::wstring task = dir_ / L"phone.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  EXPECT_EQ(esSaved, b.EditStatus);

  TDeviceBackup& again = Open();
  again.Job = DefaultDeviceJob(Today());
  again.ClearLog();
  ASSERT_TRUE(again.LoadTask(task));
  EXPECT_EQ(task, again.TaskName);
  EXPECT_EQ(esSaved, again.EditStatus);
  EXPECT_EQ(L"Phone", again.Job.DeviceName);
  EXPECT_THAT(again.Job.Folders, ElementsAre(L"Phone\\DCIM\\Camera", L"Phone\\Music"));
  EXPECT_TRUE(Logged(L"  Selected: Phone")) << testing::PrintToString(again.Log);
  EXPECT_TRUE(Logged(L"    Directory not found on the device: Phone\\Gone"));
  // The folder two levels down is backed up.
  again.BackupDeviceFolders();
  EXPECT_EQ("photo", ReadBytes(Dest() + L"\\Phone\\Phone\\DCIM\\Camera\\a.jpg"));
}

TEST_F(Tasks, ADeviceNotReadyIsAskedForUntilNo) {
  TDeviceBackup& b = Open();
  b.Job.DeviceName = L"Tablet";
  const std::wstring task = dir_ / L"tablet.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  auto hook = Boxes({mrYes, mrNo});
  EXPECT_FALSE(b.LoadTask(task));
  ASSERT_EQ(2u, boxes_.size());
  for (const auto& box : boxes_) {
    EXPECT_EQ(L"Portable device \"Tablet\" is not ready!\r\nPlease connect it to the computer and activate the "
              L"device!\r\nContinue?",
              box.Text);
    EXPECT_EQ(mdtConfirm, box.DlgType);
    EXPECT_EQ(0, box.Timeout);  // waits for an answer, also unattended
  }
}

TEST_F(Tasks, AFailedSaveKeepsTheChangesAndRefusesClosing) {
  TDeviceBackup& b = Open();
  const std::wstring task = dir_ / L"phone.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  b.MarkChanged();
  EXPECT_EQ(esChanged, b.EditStatus);
  // The task file cannot be replaced while another process holds it.
  HANDLE lock = CreateFileW(task.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  {
    auto hook = Boxes({mrYes});
    EXPECT_EQ(2, b.QuerySaveTask());
    ASSERT_EQ(2u, boxes_.size());
    EXPECT_EQ(L"Save changed task to \"phone.fwj\"?", boxes_[0].Text);
    EXPECT_EQ(mdtConfirmYesNo, boxes_[0].DlgType);
    EXPECT_EQ(mbNo, boxes_[0].DefButton);
    EXPECT_EQ(mdtError, boxes_[1].DlgType);
    EXPECT_THAT(boxes_[1].Text, HasSubstr(L"phone.fwj"));
    EXPECT_EQ(esChanged, b.EditStatus);
  }
  CloseHandle(lock);
  // Close cancels; No keeps the file and goes on; Yes saves.
  const struct {
    int Answer, Result;
    TEditStatus Status;
  } answers[] = {{mrCancel, 2, esChanged}, {mrNo, 0, esSaved}, {mrYes, 0, esSaved}};
  for (const auto& a : answers) {
    b.MarkChanged();
    auto hook = Boxes({a.Answer});
    EXPECT_EQ(a.Result, b.QuerySaveTask()) << a.Answer;
    EXPECT_EQ(a.Status, b.EditStatus) << a.Answer;
  }
  // Without a task name nothing is marked changed; nothing to ask.
  TDeviceBackup fresh;
  fresh.MarkChanged();
  EXPECT_EQ(0, fresh.QuerySaveTask());
}

TEST_F(Tasks, CommandLine) {
  TDeviceBackup b;
  b.TaskDir = L"C:\\Tasks\\";
  const struct {
    std::vector<std::wstring> Args;
    const wchar_t* Task;
    bool Force, Close, Dark;
  } cases[] = {
      {{L"phone", L"/f"}, L"C:\\Tasks\\phone.fwj", true, false, false},
      {{L"-c", L"x.FWJ", L"/d"}, L"C:\\Tasks\\x.FWJ", false, true, true},
      {{L"D:\\Jobs\\cam", L"/FORCE", L"/close", L"/lang:de"}, L"D:\\Jobs\\cam.fwj", true, true, false},
      {{L"one", L"two"}, L"C:\\Tasks\\two.fwj", false, false, false},
  };
  for (const auto& c : cases) {
    TDeviceBackup d;
    d.TaskDir = b.TaskDir;
    d.ReadCommandLine(c.Args);
    EXPECT_EQ(c.Task, d.TaskName);
    EXPECT_EQ(c.Force, d.ForceTask);
    EXPECT_EQ(c.Close, d.CloseProg);
    EXPECT_EQ(c.Dark, d.UseDarkMode);
  }
}

TEST_F(Tasks, StartStepRunsAndWritesTheLog) {
  TDeviceBackup& b = Open();
  b.Job.Folders = {L"Phone\\Music"};
  ASSERT_TRUE(b.SaveTask(dir_ / L"phone.fwj"));
  TDeviceBackup& run = Open();
  run.ReadCommandLine({L"phone", L"/f", L"/c"});
  EXPECT_TRUE(run.RunStartStep());
  EXPECT_EQ(dir_ / L"fw-phone.log", run.LogFileName());
  const std::string log = ReadBytes(run.LogFileName());
  ASSERT_EQ(0u, log.find("\xEF\xBB\xBF"));
  std::wstring text = Utf8ToWide(log.substr(3));
  EXPECT_EQ(0u, text.find(ProgramNameVersion(4) + L"\r\n  Loading device list\r\n"));
  EXPECT_THAT(text, HasSubstr(L"\r\n=========================\r\n==> Start: 05.03.2024 12:00:00 - Backup task: " +
                              (dir_ / L"phone.fwj") + L"\r\n"));
  EXPECT_THAT(text, HasSubstr(L"  Subdirectory: Phone\\Music\r\n    + Copied: b.mp3\r\n  1 file copied\r\n"));
  EXPECT_THAT(text, HasSubstr(L"==> Backup finished: 05.03.2024 12:00:00 (00:00:00)\r\n"));

  // Without close: no log file, the window stays.
  DeleteFileW(run.LogFileName().c_str());
  TDeviceBackup& open = Open();
  open.ReadCommandLine({L"phone", L"/f"});
  EXPECT_FALSE(open.RunStartStep());
  EXPECT_FALSE(FileExists(open.LogFileName()));
  EXPECT_EQ(L"==> Backup finished: 05.03.2024 12:00:00 (00:00:00)", open.Log.back());
}

TEST_F(Tasks, DesktopShortcutReadByLnkinfo) {
  TDeviceBackup& b = Open();
  const std::wstring task = dir_ / L"phone.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  testsupport::MakeFolder(b.DesktopDir);
  {
    auto hook = Boxes({mrYes});
    ASSERT_TRUE(b.CreateDesktopShortcut());
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ(L"Backup files from a portable device\r\nCreate desktop shortcut for \"phone\"?", boxes_[0].Text);
  }
  const std::wstring link = b.DesktopDir + L"\\Qv-FwBu-phone.lnk";
  EXPECT_EQ(link, b.ShortcutFileName());
  const std::wstring out = dir_ / L"lnkinfo.txt";
  ASSERT_EQ(0, testsupport::RunHostShell("lnkinfo " + testsupport::ShellQuote(testsupport::UnixPath(link)) + " > " +
                                         testsupport::ShellQuote(testsupport::UnixPath(out)) + " 2>&1"));
  const std::string info = ReadBytes(out);
  auto field = [&](const std::string& Name) {
    size_t p = info.find("\t" + Name);
    if (p == std::string::npos) return std::string("<missing>");
    p = info.find(':', p);
    std::string v = info.substr(p + 1, info.find('\n', p) - p - 1);
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.erase(0, 1);
    return v;
  };
  EXPECT_EQ("Device backup: phone", field("Description")) << info;
  EXPECT_EQ("\"" + WideToUtf8(task) + "\" /f", field("Command line arguments")) << info;
  EXPECT_EQ(WideToUtf8(dir_.Path()) + "\\", field("Working directory")) << info;
  EXPECT_EQ(WideToUtf8(ProgramPath) + "QvIcons.dll", field("Icon location")) << info;

  auto hook = Boxes({mrNo});
  EXPECT_FALSE(b.CreateDesktopShortcut());
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(L"Backup files from a portable device\r\nReplace existing desktop shortcut \"Qv-FwBu-phone\"?",
            boxes_[0].Text);
}

}  // namespace

namespace {

TEST_F(Tasks, SaveAsAndOpenThroughTheDialogs) {
  Open();
  TFormPtr<TMainForm> form(new TMainForm);
  TDeviceBackup& b = form->Backup;
  b.SettingsDir = b.TaskDir = dir_.Path() + L"\\";
  ASSERT_EQ(1, b.LoadDeviceList(L""));
  ASSERT_TRUE(b.SelectDevice(0));
  b.Job.DeviceName = L"Phone";
  b.Job.Folders = {L"Phone\\Music"};
  const std::wstring task = dir_ / L"saved.fwj";
  std::vector<std::wstring> titles;
  TScopedHook dialogs(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    auto& d = dynamic_cast<TOpenDialog&>(D);
    titles.push_back(d.Title);
    EXPECT_EQ(dir_.Path() + L"\\", d.InitialDir);
    EXPECT_EQ(L"fwj", d.DefaultExt);
    EXPECT_EQ(L"Backup tasks|*.fwj|all|*.*", d.Filter);
    d.FileName = task;
    return true;
  });
  form->bbSaveClick(nullptr);  // no task yet: save as
  EXPECT_EQ(task, b.TaskName);
  EXPECT_EQ(esSaved, b.EditStatus);
  b.Job.Folders.clear();
  b.MarkChanged();
  {
    // Open asks to save first; No keeps the file as it is.
    auto hook = Boxes({mrNo});
    form->bbOpenClick(nullptr);
  }
  EXPECT_THAT(b.Job.Folders, ElementsAre(L"Phone\\Music"));
  EXPECT_THAT(titles, ElementsAre(L"Save backup configuration for portable device",
                                  L"Load backup configuration for portable device"));
}

}  // namespace

namespace {

TEST(DeviceFolders, UsbRuleAndTheMainProgramsJobDir) {
  testsupport::TempDir dir;
  const std::wstring prog = dir / L"prog\\", app = dir / L"app\\";
  struct TUsb : TDriveServices {
    bool StorageBusType(const std::wstring&, int& BusType) override {
      BusType = 7;  // BusTypeUsb
      return true;
    }
  } usb;
  {
    TScopedHook drives(SetDriveServices, &usb);
    EXPECT_EQ(prog, DeviceSettingsFolder(app, prog));
  }
  EXPECT_EQ(prog, DeviceSettingsFolder(L"", prog));
  EXPECT_EQ(app, DeviceSettingsFolder(app, prog));
  EXPECT_TRUE(DirectoryExists(app));

  // The task folder: the main program's JobDir when it exists, else Documents\Velmora.
  const std::wstring user = dir / L"docs";
  EXPECT_EQ(user + L"\\Velmora\\", DeviceTaskFolder(app, user));
  testsupport::MakeFolder(dir / L"jobs");
  testsupport::WriteBytes(app + L"Velmora.ini", "[Config]\r\nJobDir=" + WideToUtf8(dir / L"jobs") + "\r\n");
  EXPECT_EQ(dir / L"jobs\\", DeviceTaskFolder(app, user));
  testsupport::WriteBytes(app + L"Velmora.ini", "[Config]\r\nJobDir=" + WideToUtf8(dir / L"gone") + "\r\n");
  EXPECT_EQ(user + L"\\Velmora\\", DeviceTaskFolder(app, user));
}

}  // namespace
