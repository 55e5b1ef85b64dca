// Task files with a device behind them, the start step, the log file and the
// desktop shortcut.
#include "platform/rtl/Win.h"
#include "device_backup/tests/BackupFixture.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinShellLinks.h"
#include "device_backup/ui/MainForm.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/StrConv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testsupport::ReadBytes;
using testsupport::TScopedHook;

namespace {

// The two files lie in separate branches of the device, so a test can select one folder and see
// that the other stays out.
class Tasks : public testsupport::BackupFixture {
 protected:
  void SetUp() override {
    // Camera is two folders below Phone, so a task that names it has to be resolved through the
    // levels between.
    DeviceFile(L"Phone\\DCIM\\Camera\\a.jpg", "photo", EncodeDate(2024, 3, 1));
    DeviceFile(L"Phone\\Music\\b.mp3", "song", EncodeDate(2024, 3, 1));
  }
};

TEST_F(Tasks, FoldersAtAnyDepthComeBackAndVanishedOnesAreNamed) {
  TDeviceBackup& b = Open();
  // Phone\Gone is not on the device. Saving writes it all the same, and only loading looks the
  // folders up.
  b.Job.Folders = {L"Phone\\DCIM\\Camera", L"Phone\\Gone", L"Phone\\Music"};
  const std::wstring task = dir_ / L"phone.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  EXPECT_EQ(esSaved, b.EditStatus);

  TDeviceBackup& again = Open();
  // The job goes back to the defaults and the log is emptied, so the device name, the folders and
  // the log lines checked below come from this load.
  again.Job = DefaultDeviceJob(Today());
  again.ClearLog();
  ASSERT_TRUE(again.LoadTask(task));
  EXPECT_EQ(task, again.TaskName);
  EXPECT_EQ(esSaved, again.EditStatus);
  EXPECT_EQ(L"Phone", again.Job.DeviceName);
  // Two of the three saved folders remain, in their saved order; the lost one shows up only in the
  // log.
  EXPECT_THAT(again.Job.Folders, ElementsAre(L"Phone\\DCIM\\Camera", L"Phone\\Music"));
  EXPECT_TRUE(Logged(L"  Selected: Phone")) << testing::PrintToString(again.Log);
  EXPECT_TRUE(Logged(L"    Directory not found on the device: Phone\\Gone"));
  // The folder two levels down is backed up.
  again.BackupDeviceFolders();
  // The folder path from the device starts with Phone itself and is put below another Phone in the
  // destination, hence the name twice.
  EXPECT_EQ("photo", ReadBytes(Dest() + L"\\Phone\\Phone\\DCIM\\Camera\\a.jpg"));
}

TEST_F(Tasks, ADeviceNotReadyIsAskedForUntilNo) {
  TDeviceBackup& b = Open();
  // No device of this name is connected, but the task can still be saved with it.
  b.Job.DeviceName = L"Tablet";
  const std::wstring task = dir_ / L"tablet.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  // Yes looks for the device again and, as it is still missing, brings the same question back; No
  // ends the load. Two answers therefore make two boxes.
  reports_.Answer({raYes, raNo});
  EXPECT_FALSE(b.LoadTask(task));
  const auto boxes = reports_.Take();
  ASSERT_EQ(2u, boxes.size());
  for (const auto& box : boxes) {
    EXPECT_EQ(L"Portable device \"Tablet\" is not ready!\r\nPlease connect it to the computer and activate the "
              L"device!\r\nContinue?",
              box.Text);
    EXPECT_EQ(mdtConfirm, box.Kind);
    EXPECT_EQ(raYes, box.Default);
    EXPECT_EQ(0, box.Timeout);  // waits for an answer: asked only with someone there
  }
}

// A task file that does not load (held by another process, or giving
// nothing) is told and never becomes the current task: saving writes the
// task that was loaded, never over the file that was not.
TEST_F(Tasks, AFailedLoadLeavesTheCurrentTaskAndTheFile) {
  TDeviceBackup& b = Open();
  const std::wstring task = dir_ / L"phone.fwj", bad = dir_ / L"bad.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  const std::string garbage("\0\0\x01\x02[\0x\0", 10);
  // In the locked round the file is a valid task, so only the open handle can make the load fail.
  // In the other round the file can be read but its content is no task.
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "garbage");
    if (locked) ASSERT_TRUE(b.SaveTask(bad));
    else testsupport::WriteBytes(bad, garbage);
    // Saving to the bad file made it the current task in the locked round. This load makes the
    // good one current again before the failure is tried.
    ASSERT_TRUE(b.LoadTask(task));
    // Read before the lock is taken, because the file cannot be opened by name while the handle is
    // held.
    const std::string before = ReadBytes(bad);
    // Share mode 0 refuses every other open of the file until the handle is closed.
    HANDLE lock = locked ? CreateFileW(bad.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
    EXPECT_FALSE(b.LoadTask(bad));
    // The lock must be gone before the save below: a wrong save to this file would then succeed
    // and show in the byte comparison, instead of being stopped by the lock.
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    const auto boxes = reports_.Take();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(mdtError, boxes[0].Kind);
    EXPECT_THAT(boxes[0].Text, HasSubstr(L"bad.fwj"));
    EXPECT_EQ(task, b.TaskName);
    // A change answered with Yes forces a save. It has to go to the task loaded before, so the
    // bytes of the other file stay as they were.
    b.MarkChanged();
    reports_.Answer({raYes});
    EXPECT_EQ(sqGoOn, b.QuerySaveTask());
    EXPECT_EQ(1u, reports_.Take().size());
    EXPECT_EQ(before, ReadBytes(bad));
  }
}

// A run with "force" and "close" that cannot load its task asks nobody: the
// reason and the task go to its log file, and it ends with its error.
// Without "close" the user is told.
TEST_F(Tasks, UnattendedRunThatCannotLoadItsTaskLogsAndEnds) {
  TDeviceBackup& b = Open();
  ASSERT_TRUE(b.SaveTask(dir_ / L"phone.fwj"));
  // The same job is saved a second time under a device name that is not connected, which gives a
  // readable task that still cannot be loaded.
  b.Job.DeviceName = L"Tablet";
  ASSERT_TRUE(b.SaveTask(dir_ / L"tablet.fwj"));
  // This file exists but holds only zero bytes; for the "missing" case no file is written at all.
  testsupport::WriteBytes(dir_ / L"garbage.fwj", std::string(64, '\0'));
  // A missing task stays the window's task to be saved; one that did not
  // load is not.
  const struct {
    // The name as typed on the command line, without folder and extension; the full file name is
    // built from it in the loop.
    const wchar_t* Task;
    // The start of the reason expected in the log file of the unattended run.
    const wchar_t* Reason;
    // A part of the text expected in the box when a user is there.
    const wchar_t* Box;
    // Tells whether TaskName still holds the file name after the failure.
    bool KeptName;
  } cases[] = {
      {L"missing", L"*** Backup task \"", L"missing.fwj", true},
      {L"tablet", L"*** Portable device \"Tablet\" is not ready!", L"\"Tablet\"", false},
      {L"garbage", L"*** The settings file \"", L"garbage.fwj", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Task));
    TDeviceBackup& run = Open();
    // Both switches together make the run unattended; the second half of the loop repeats it
    // without the closing one.
    run.ReadCommandLine({c.Task, L"/f", L"/c"});
    const std::wstring file = dir_ / (std::wstring(c.Task) + L".fwj");
    // True means that the program is to end, also when the task could not be loaded.
    EXPECT_TRUE(run.RunStartStep());
    EXPECT_EQ(TDeviceBackup::kRunFailed, run.ExitCode);
    // A box would wait for an answer that nobody gives, so not even the device question may
    // appear.
    EXPECT_THAT(reports_.Take(), IsEmpty());
    EXPECT_EQ(dir_ / (L"fw-" + std::wstring(c.Task) + L".log"), run.LogFileName());
    const std::string log = ReadBytes(run.LogFileName());
    // The log is UTF-8 with a byte order mark. Its three bytes are checked here and cut off before
    // the conversion.
    ASSERT_EQ(0u, log.find("\xEF\xBB\xBF"));
    const std::wstring text = Utf8ToWide(log.substr(3));
    EXPECT_THAT(text, HasSubstr(c.Reason));
    EXPECT_THAT(text, HasSubstr(file));
    // This line opens a backup in the log, so its absence shows that no copying was started.
    EXPECT_THAT(text, testing::Not(HasSubstr(L"==> Start")));

    TDeviceBackup& shown = Open();
    shown.ReadCommandLine({c.Task, L"/f"});
    // For the tablet, No ends the repeated device question after its first box, which keeps the
    // count at one in all three cases.
    reports_.Answer({raNo});
    EXPECT_FALSE(shown.RunStartStep());
    // With the user told, the failure is not passed on as an exit code and the window stays open.
    EXPECT_EQ(0, shown.ExitCode);
    const auto boxes = reports_.Take();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_THAT(boxes[0].Text, HasSubstr(c.Box));
    // This object had no task before, so a load that failed leaves the name empty rather than an
    // older one.
    EXPECT_EQ(c.KeptName ? file : L"", shown.TaskName);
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
  // Without the lock the save would succeed and the checks below would test nothing.
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  {
    reports_.Answer({raYes});
    // The user agreed to save, but the save failed. Going on would lose the changes, so the answer
    // turns into a cancel.
    EXPECT_EQ(sqCancel, b.QuerySaveTask());
    const auto boxes = reports_.Take();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(L"Save changed task to \"phone.fwj\"?", boxes[0].Text);
    EXPECT_EQ(mdtConfirmYesNo, boxes[0].Kind);
    // No is preset here, unlike in the device question, where it is Yes.
    EXPECT_EQ(raNo, boxes[0].Default);
    EXPECT_EQ(mdtError, boxes[1].Kind);
    EXPECT_THAT(boxes[1].Text, HasSubstr(L"phone.fwj"));
    // The changes stay marked, so the next attempt to close asks again.
    EXPECT_EQ(esChanged, b.EditStatus);
  }
  // Released before the table below, because its Yes round has to write the file.
  CloseHandle(lock);
  // Close cancels; No keeps the file and goes on; Yes saves.
  const struct {
    TReportAnswer Answer;
    TSaveQuery Result;
    // After No the status is saved although nothing was written: the changes count as dropped.
    TEditStatus Status;
  } answers[] = {{raCancel, sqCancel, esChanged}, {raNone, sqCancel, esChanged}, {raNo, sqGoOn, esSaved},
                 {raYes, sqGoOn, esSaved}};
  for (const auto& a : answers) {
    // The rounds with No and Yes end in the saved state, in which no question is asked, so each
    // round marks the task again.
    b.MarkChanged();
    reports_.Answer({a.Answer});
    EXPECT_EQ(a.Result, b.QuerySaveTask()) << a.Answer;
    EXPECT_EQ(a.Status, b.EditStatus) << a.Answer;
    EXPECT_EQ(1u, reports_.Take().size());
  }
  // Without a task name nothing is marked changed; nothing to ask.
  TDeviceBackup fresh;
  fresh.MarkChanged();
  EXPECT_EQ(sqGoOn, fresh.QuerySaveTask());
}

// A changed task when the window closes or opens another task: Yes saves it
// first, No drops the changes, Cancel (or the box closed) keeps them and the
// window's task; the save question comes before the file to open.
TEST_F(Tasks, SaveQuestionsOnCloseAndOpen) {
  const std::wstring task = dir_ / L"phone.fwj", other = dir_ / L"other.fwj";
  using V = std::vector<std::wstring>;
  // The three lists differ, so the folders found later tell whether they come from the old file,
  // the unsaved changes or the other task.
  const V stored = {L"Phone\\DCIM"}, changed = {L"Phone\\DCIM", L"Phone\\Music"}, others = {L"Phone\\Music"};
  {
    TDeviceBackup& b = Open();
    b.Job.Folders = others;
    ASSERT_TRUE(b.SaveTask(other));
  }
  enum TStep { sClose, sOpen };
  const struct {
    TStep Step;
    TReportAnswer Answer;
    bool GoesOn;  // closes, or opens the other task
    bool Saved;   // the changes are in the task file
  } cases[] = {
      {sClose, raYes, true, true},   {sClose, raNo, true, false},   {sClose, raCancel, false, false},
      {sClose, raNone, false, false}, {sOpen, raYes, true, true},    {sOpen, raNo, true, false},
      {sOpen, raCancel, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Step == sClose ? "close" : "open") << ", answer " << c.Answer);
    TDeviceBackup& b = Open();
    // Each round writes the old folders again, so a Yes in an earlier round cannot make a later
    // one pass.
    b.Job.Folders = stored;
    ASSERT_TRUE(b.SaveTask(task));
    b.Job.Folders = changed;
    b.MarkChanged();
    reports_.Answer({c.Answer});
    // This is the file chosen if the open question is reached. In the closing rounds and after a
    // cancel it must stay unused.
    reports_.OpenNames = {other};
    // The recorded questions are kept until cleared, and the check below expects this round's
    // question alone.
    reports_.NameQuestions.clear();
    if (c.Step == sClose)
      EXPECT_EQ(c.GoesOn, b.QueryClose());
    else
      EXPECT_EQ(c.GoesOn ? toLoaded : toCancelled, b.OpenTask());
    EXPECT_EQ(V{L"Save changed task to \"phone.fwj\"?"}, reports_.TakeTexts());

    // The file is read into a separate job, which shows what is on disk whatever the window still
    // holds.
    TDeviceJob file = DefaultDeviceJob(Today());
    ReadTaskFile(task, file);
    EXPECT_EQ(c.Saved ? changed : stored, file.Folders);
    if (c.Step == sOpen && c.GoesOn) {
      // The recorded question has the kind, the start folder and the suggested name, which is the
      // task open until then.
      EXPECT_EQ(V{L"open|" + dir_.Path() + L"\\|" + task}, reports_.NameQuestions);
      EXPECT_EQ(other, b.TaskName);
      EXPECT_EQ(others, b.Job.Folders);
      EXPECT_EQ(esSaved, b.EditStatus);
    } else {
      EXPECT_THAT(reports_.NameQuestions, IsEmpty());
      EXPECT_EQ(task, b.TaskName);
      // The window keeps the changed folders after No to closing as well; only the file is without
      // them.
      EXPECT_EQ(changed, b.Job.Folders);
      EXPECT_EQ(c.GoesOn ? esSaved : esChanged, b.EditStatus);
    }
  }

  // Unchanged: no question; a file choice cancelled opens nothing.
  TDeviceBackup& b = Open();
  ASSERT_TRUE(b.SaveTask(task));
  reports_.OpenNames.clear();
  reports_.NameQuestions.clear();
  EXPECT_TRUE(b.QueryClose());
  EXPECT_EQ(toCancelled, b.OpenTask());
  EXPECT_THAT(reports_.Reports, IsEmpty());
  // The file choice was reached without a save question before it, and its cancel left the task as
  // it was.
  EXPECT_EQ(1u, reports_.NameQuestions.size());
  EXPECT_EQ(task, b.TaskName);
}

TEST_F(Tasks, CommandLine) {
  TDeviceBackup b;
  // The folder ends with a backslash, as the names are appended to it directly.
  b.TaskDir = L"C:\\Tasks\\";
  const struct {
    // A bare name gets the task folder and the extension. An extension in capitals is recognised
    // and not added twice, a full path keeps its own folder, and of two names the last one counts.
    // The language switch is neither taken as a task nor sets a flag checked here.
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
    // A new object for each case, so that no switch or name is carried over from the one before.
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
  // The bare name leads to the file saved above because the task folder is the test's directory.
  run.ReadCommandLine({L"phone", L"/f", L"/c"});
  EXPECT_TRUE(run.RunStartStep());
  EXPECT_EQ(dir_ / L"fw-phone.log", run.LogFileName());
  const std::string log = ReadBytes(run.LogFileName());
  ASSERT_EQ(0u, log.find("\xEF\xBB\xBF"));
  std::wstring text = Utf8ToWide(log.substr(3));
  // The log starts with the program's title, and the lines written while the devices were listed
  // come before the start of the backup.
  EXPECT_EQ(0u, text.find(ProgramNameVersion(4) + L"\r\n  Loading device list\r\n"));
  // Start and finish show the same second and a duration of zero, so these texts depend on a clock
  // that stands still during the test.
  EXPECT_THAT(text, HasSubstr(L"\r\n=========================\r\n==> Start: 05.03.2024 12:00:00 - Backup task: " +
                              (dir_ / L"phone.fwj") + L"\r\n"));
  EXPECT_THAT(text, HasSubstr(L"  Subdirectory: Phone\\Music\r\n    + Copied: b.mp3\r\n  1 file copied\r\n"));
  EXPECT_THAT(text, HasSubstr(L"==> Backup finished: 05.03.2024 12:00:00 (00:00:00)\r\n"));

  // Without close: no log file, the window stays.
  DeleteFileW(run.LogFileName().c_str());
  TDeviceBackup& open = Open();
  open.ReadCommandLine({L"phone", L"/f"});
  EXPECT_FALSE(open.RunStartStep());
  // Both runs use the same task and so the same log name. The first run's file had to be deleted
  // for this check to say anything about the second.
  EXPECT_FALSE(FileExists(open.LogFileName()));
  EXPECT_EQ(L"==> Backup finished: 05.03.2024 12:00:00 (00:00:00)", open.Log.back());
}

TEST_F(Tasks, DesktopShortcutReadByLnkinfo) {
  TDeviceBackup& b = Open();
  const std::wstring task = dir_ / L"phone.fwj";
  ASSERT_TRUE(b.SaveTask(task));
  testsupport::MakeFolder(b.DesktopDir);
  {
    reports_.Answer({raYes});
    ASSERT_TRUE(b.CreateDesktopShortcut());
    const auto boxes = reports_.Take();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Backup files from a portable device\r\nCreate desktop shortcut for \"phone\"?", boxes[0].Text);
    EXPECT_EQ(mdtConfirm, boxes[0].Kind);
  }
  const std::wstring link = b.DesktopDir + L"\\Qv-FwBu-phone.lnk";
  EXPECT_EQ(link, b.ShortcutFileName());
  const std::wstring out = dir_ / L"lnkinfo.txt";
  // The link is read by a tool outside the program, through the host's shell, so both paths are
  // converted to Unix form and quoted. Error output goes to the same file and appears in the
  // messages of failed checks.
  ASSERT_EQ(0, testsupport::RunHostShell("lnkinfo " + testsupport::ShellQuote(testsupport::UnixPath(link)) + " > " +
                                         testsupport::ShellQuote(testsupport::UnixPath(out)) + " 2>&1"));
  const std::string info = ReadBytes(out);
  // Finds the label after a tab and returns the rest of its line after the next colon, without
  // leading blanks. Only that first colon separates, so "Description : Device backup: phone" gives
  // "Device backup: phone".
  auto field = [&](const std::string& Name) {
    size_t p = info.find("\t" + Name);
    // A missing label gives a text that no check expects, so it shows up as such in the failure.
    if (p == std::string::npos) return std::string("<missing>");
    p = info.find(':', p);
    std::string v = info.substr(p + 1, info.find('\n', p) - p - 1);
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.erase(0, 1);
    return v;
  };
  EXPECT_EQ("Device backup: phone", field("Description")) << info;
  // The task path is in quotes so that blanks in it do not split the argument. There is no closing
  // switch, so the window stays open after the run.
  EXPECT_EQ("\"" + WideToUtf8(task) + "\" /f", field("Command line arguments")) << info;
  EXPECT_EQ(WideToUtf8(dir_.Path()) + "\\", field("Working directory")) << info;
  EXPECT_EQ(WideToUtf8(ProgramPath) + "QvIcons.dll", field("Icon location")) << info;

  reports_.Answer({raNo});
  // The link made above is still there, which turns the question into one about replacing it; No
  // makes the call return false.
  EXPECT_FALSE(b.CreateDesktopShortcut());
  const auto boxes = reports_.TakeTexts();
  EXPECT_EQ(std::vector<std::wstring>{
                L"Backup files from a portable device\r\nReplace existing desktop shortcut \"Qv-FwBu-phone\"?"},
            boxes);
}

}  // namespace

namespace {

TEST_F(Tasks, SaveAsAndOpenThroughTheDialogs) {
  Open();
  TFormPtr<TMainForm> form(new TMainForm);
  TDeviceBackup& b = form->Backup;
  // Both folders are set to the test's directory, from which the dialogs' start folder is expected
  // below.
  b.SettingsDir = b.TaskDir = dir_.Path() + L"\\";
  ASSERT_EQ(1, b.LoadDeviceList(L""));
  ASSERT_TRUE(b.SelectDevice(0));
  b.Job.DeviceName = L"Phone";
  b.Job.Folders = {L"Phone\\Music"};
  const std::wstring task = dir_ / L"saved.fwj";
  std::vector<std::wstring> titles;
  // The hook takes the place of both dialogs and returns true, as if the user had confirmed the
  // name. The cast to a reference throws if a dialog of another kind comes up.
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
  // The folders are emptied so that the one found after opening can only come from the file.
  b.Job.Folders.clear();
  b.MarkChanged();
  // Open asks to save first; No keeps the file as it is.
  reports_.Answer({raNo});
  form->bbOpenClick(nullptr);
  EXPECT_EQ(std::vector<std::wstring>{L"Save changed task to \"saved.fwj\"?"}, reports_.TakeTexts());
  EXPECT_THAT(b.Job.Folders, ElementsAre(L"Phone\\Music"));
  // One save and one open, in this order: the save question was answered with No and led to no
  // second save dialog.
  EXPECT_THAT(titles, ElementsAre(L"Save backup configuration for portable device",
                                  L"Load backup configuration for portable device"));
}

}  // namespace

namespace {

TEST(DeviceFolders, UsbRuleAndTheMainProgramsJobDir) {
  testsupport::TempDir dir;
  const std::wstring prog = dir / L"prog\\", app = dir / L"app\\";
  struct TUsb : TDriveServices {
    // Reports every path as lying on a USB drive, whatever drive the test runs on.
    bool StorageBusType(const std::wstring&, int& BusType) override {
      BusType = 7;  // BusTypeUsb
      return true;
    }
  } usb;
  {
    // The replacement is valid for this block only; the checks after it use the normal drive
    // services again.
    TScopedHook drives(SetDriveServices, &usb);
    // On a USB drive the settings stay beside the program, even though an application folder is
    // given.
    EXPECT_EQ(prog, ProgramSettingsFolder(app, prog));
  }
  // Without an application folder only the program's own remains.
  EXPECT_EQ(prog, ProgramSettingsFolder(L"", prog));
  EXPECT_EQ(app, ProgramSettingsFolder(app, prog));
  // The test did not make this folder, so the call above did. The ini file written below needs it.
  EXPECT_TRUE(DirectoryExists(app));

  // The task folder: the main program's JobDir when it exists, else Documents\Velmora.
  const std::wstring user = dir / L"docs";
  // There is no ini file yet, so the fallback below the documents folder is used.
  EXPECT_EQ(user + L"\\Velmora\\", DeviceTaskFolder(app, user));
  testsupport::MakeFolder(dir / L"jobs");
  testsupport::WriteBytes(app + L"Velmora.ini", "[Config]\r\nJobDir=" + WideToUtf8(dir / L"jobs") + "\r\n");
  // JobDir was written without a closing backslash and comes back with one.
  EXPECT_EQ(dir / L"jobs\\", DeviceTaskFolder(app, user));
  // This folder was never made, so the entry is passed over and the fallback applies again.
  testsupport::WriteBytes(app + L"Velmora.ini", "[Config]\r\nJobDir=" + WideToUtf8(dir / L"gone") + "\r\n");
  EXPECT_EQ(user + L"\\Velmora\\", DeviceTaskFolder(app, user));
}

}  // namespace
