// Ferrowen.exe itself over the stand-in device registered as a COM server in
// the prefix, and the device layer without any service.
#include "platform/rtl/Win.h"
#include "device_backup/DeviceBackup.h"
#include "device_backup/tests/BackupFixture.h"
#include "foundation/QvUtils.h"
#include "platform/forms/tests/Snapshot.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/TestSupport.h"

#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testsupport::ExeFolder;
using testsupport::ReadBytes;
using testsupport::TempDir;

namespace {

// StandinDevice.dll registered under the published class ids while this
// object lives. Wine's class root does not merge the per-user classes, so
// the registration goes to the machine's, in the test's own prefix.
class TRegisteredStandin {
 public:
  TRegisteredStandin() {
    const std::wstring dll = ExeFolder() + L"\\standin\\StandinDevice.dll";
    for (const CLSID& c : Classes()) {
      const std::wstring key = Key(c) + L"\\InprocServer32";
      RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, dll.c_str(),
                      static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
      RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ThreadingModel", REG_SZ, L"Both", 5 * sizeof(wchar_t));
    }
  }
  ~TRegisteredStandin() {
    for (const CLSID& c : Classes()) RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key(c).c_str());
  }

 private:
  static std::wstring Key(const CLSID& C) {
    wchar_t s[40] = {};
    StringFromGUID2(C, s, 40);
    return std::wstring(L"Software\\Classes\\CLSID\\") + s;
  }
  static std::vector<CLSID> Classes() {
    return {CLSID_PortableDeviceManager, CLSID_PortableDeviceFTM, CLSID_PortableDeviceKeyCollection,
            __uuidof(PortableDeviceValues)};
  }
};

struct TFoundWindow {
  DWORD Pid;
  HWND Wnd;
};

BOOL CALLBACK FindMainWindow(HWND Wnd, LPARAM Param) {
  auto* f = reinterpret_cast<TFoundWindow*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  if (pid != f->Pid || !IsWindowVisible(Wnd) || GetWindowTextLengthW(Wnd) == 0) return TRUE;
  f->Wnd = Wnd;
  return FALSE;
}

class FerrowenExe : public testing::Test {
 protected:
  void SetUp() override {
    // The folders the program will find, found the same way.
    std::wstring app, user, programFiles;
    GetStandardPaths(app, user, programFiles);
    settings_ = ProgramSettingsFolder(app, ExeFolder() + L"\\");
    const std::wstring taskDir = DeviceTaskFolder(settings_, user);
    testsupport::MakeFolder(taskDir);
    name_ = L"fw-e2e-" + std::to_wstring(GetCurrentProcessId());
    task_ = taskDir + name_ + L".fwj";
    log_ = settings_ + L"fw-" + name_ + L".log";

    const std::wstring device = dir_ / L"devices\\phone";
    testsupport::MakeFolder(device + L"\\Phone\\DCIM\\Camera");
    testsupport::WriteBytes(device + L"\\device.ini", "[Device]\r\nName=Phone\r\n");
    testsupport::WriteBytes(device + L"\\Phone\\DCIM\\Camera\\a.jpg", "photo");
    testsupport::WriteBytes(device + L"\\Phone\\DCIM\\b.txt", "text");

    TDeviceJob job = DefaultDeviceJob(Date());
    job.DeviceName = L"Phone";
    job.Destination = dir_.Path() + L"\\dest\\%device%";
    job.Folders = {L"Phone\\DCIM"};
    WriteTaskFile(task_, job, L"Ferrowen", L"1.0.0.0");
  }
  void TearDown() override {
    DeleteFileW(task_.c_str());
    DeleteFileW(log_.c_str());
  }
  bool Start(testsupport::TChild& Child, const std::wstring& Options) {
    return Child.Start(L"\"" + ExeFolder() + L"\\Ferrowen.exe\" " + name_ + L" " + Options,
                       {{L"STANDIN_DEVICE_ROOT", dir_ / L"devices"}});
  }
  std::wstring Copy(const std::wstring& Rel) const { return dir_ / (L"dest\\Phone\\Phone\\DCIM\\" + Rel); }

  TempDir dir_;
  TRegisteredStandin registered_;
  std::wstring settings_, name_, task_, log_;
};

std::wstring LogText(const std::wstring& File) {
  const std::string bytes = ReadBytes(File);
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? Utf8ToWide(bytes.substr(3)) : L"";
}

TEST_F(FerrowenExe, ForcedRunWithCloseWritesTheTreeAndTheLog) {
  testsupport::TChild child;
  ASSERT_TRUE(Start(child, L"/f /close"));
  ASSERT_EQ(0, child.Wait(120000)) << child.Windows();
  EXPECT_EQ("photo", ReadBytes(Copy(L"Camera\\a.jpg")));
  EXPECT_EQ("text", ReadBytes(Copy(L"b.txt")));

  ASSERT_TRUE(FileExists(log_));
  const std::string bytes = ReadBytes(log_);
  ASSERT_EQ(0u, bytes.find("\xEF\xBB\xBF"));
  const std::wstring log = Utf8ToWide(bytes.substr(3));
  EXPECT_EQ(0u, log.find(L"Ferrowen - 64-bit (")) << log;
  EXPECT_THAT(log, HasSubstr(L"\r\n  Loading device list\r\n    1 portable device found\r\n  Selected: Phone\r\n"));
  EXPECT_THAT(log, HasSubstr(L"\r\n=========================\r\n==> Start: "));
  EXPECT_THAT(log, HasSubstr(L" - Backup task: " + task_ + L"\r\n"));
  EXPECT_THAT(log, HasSubstr(L"  Subdirectory: Phone\\DCIM\\Camera\r\n    + Copied: a.jpg\r\n"));
  EXPECT_THAT(log, HasSubstr(L"  Subdirectory: Phone\\DCIM\r\n    + Copied: b.txt\r\n  2 files copied\r\n"));
  EXPECT_THAT(log, HasSubstr(L"\r\n==> Backup finished: "));
}


// A forced run with close over a device that is deep or whose names collide,
// as a user starts it: the run ends by itself, every file within the bound
// is copied under a name of its own, and the window answers messages
// throughout (asked at intervals while the run goes on).
TEST_F(FerrowenExe, ForcedRunOverDeepAndCollidingDevicesAnswersAndEnds) {
  const std::wstring device = dir_ / L"devices\\phone";
  testsupport::WriteBytes(device + L"\\Phone\\DCIM\\c.txt", "c");
  testsupport::WriteBytes(device + L"\\Phone\\DCIM\\e.txt", "e");
  testsupport::WriteBytes(device + L"\\Phone\\DCIM\\f.txt", "f");
  testsupport::MakeFolder(device + L"\\Phone\\DCIM\\CAMERA2");
  testsupport::WriteBytes(device + L"\\Phone\\DCIM\\CAMERA2\\d.jpg", "d");
  // The deepest folder copied: the bound below the task's folder DCIM.
  std::wstring deepest = L"Camera";
  for (int i = 1; i < TDeviceBackup::MaxFolderDepth; ++i) deepest += L"\\d";
  const struct {
    const char* Name;
    std::string Ini;
    std::vector<std::pair<std::wstring, std::string>> Copies;
    std::vector<std::wstring> Lines;
    std::wstring Folder;  // made
  } cases[] = {
      {"20,000 levels",
       "[Shape]\r\nNest=Phone\\DCIM\\Camera|20000\r\n",
       {{L"Camera\\a.jpg", "photo"}, {L"b.txt", "text"}, {L"CAMERA2\\d.jpg", "d"}},
       {L"  *** Directory nested too deeply, left out: Phone\\DCIM\\" + deepest + L"\\d", L"  6 files copied"},
       deepest},
      {"colliding names",
       "[OriginalNames]\r\nPhone\\DCIM\\b.txt=A.JPG\r\nPhone\\DCIM\\c.txt=a.jpg\r\nPhone\\DCIM\\e.txt=a?.jpg\r\n"
       "Phone\\DCIM\\f.txt=a*.jpg\r\n[Names]\r\nPhone\\DCIM\\Camera=camera\r\nPhone\\DCIM\\CAMERA2=CAMERA\r\n",
       {{L"A.JPG", "text"}, {L"a (2).jpg", "c"}, {L"a_.jpg", "e"}, {L"a_ (2).jpg", "f"}, {L"camera\\a.jpg", "photo"},
        {L"CAMERA (2)\\d.jpg", "d"}},
       {L"  Name already used, saved as: CAMERA (2)", L"      Name not allowed by Windows, saved as: a_ (2).jpg",
        L"  6 files copied"},
       L"CAMERA (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::RemoveTree(dir_ / L"dest");
    testsupport::WriteBytes(device + L"\\device.ini", "[Device]\r\nName=Phone\r\n" + c.Ini);
    DeleteFileW(log_.c_str());
    testsupport::TChild child;
    ASSERT_TRUE(Start(child, L"/f /close"));
    TFoundWindow found{child.Pid(), nullptr};
    int asked = 0, unanswered = 0;
    while (child.Running()) {
      if (!found.Wnd) EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&found));
      if (found.Wnd) {
        DWORD_PTR result = 0;
        ++asked;
        if (!SendMessageTimeoutW(found.Wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 30000, &result) && IsWindow(found.Wnd))
          ++unanswered;
      }
      child.Wait(20);
    }
    ASSERT_EQ(0, child.Wait(0)) << child.Windows();
    EXPECT_GT(asked, 0);
    EXPECT_EQ(0, unanswered);
    for (const auto& [file, data] : c.Copies) EXPECT_EQ(data, ReadBytes(Copy(file))) << testing::PrintToString(file);
    const std::wstring log = LogText(log_);
    for (const auto& line : c.Lines) EXPECT_THAT(log, HasSubstr(L"\r\n" + line + L"\r\n")) << log.substr(0, 4000);
    EXPECT_THAT(log, HasSubstr(L"\r\n==> Backup finished: "));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((L"\\\\?\\" + Copy(c.Folder)).c_str()));
  }
}

// A device that gives no manufacturer and no description: the forced run
// still ends by itself, with its copies.
TEST_F(FerrowenExe, ForcedRunEndsWhenTheDeviceHidesItsTexts) {
  testsupport::WriteBytes(dir_ / L"devices\\phone\\device.ini",
                          "[Device]\r\nName=Phone\r\nUnreadableManufacturer=1\r\nUnreadableDescription=1\r\n");
  testsupport::TChild child;
  ASSERT_TRUE(Start(child, L"/f /close"));
  ASSERT_EQ(0, child.Wait(120000)) << child.Windows();
  EXPECT_EQ("photo", ReadBytes(Copy(L"Camera\\a.jpg")));
  EXPECT_THAT(LogText(log_), HasSubstr(L"2 files copied"));
}

// A forced run with close whose task is missing or whose device is not
// there asks nobody: it writes its log, naming the task, and ends with its
// error.
TEST_F(FerrowenExe, ForcedRunThatCannotLoadItsTaskEndsWithItsError) {
  const struct {
    const char* Name;
    bool Missing;
    const wchar_t* Reason;
  } cases[] = {
      {"missing task", true, L"*** Backup task \""},
      {"device not ready", false, L"*** Portable device \"Tablet\" is not ready!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteFileW(log_.c_str());
    if (c.Missing) {
      DeleteFileW(task_.c_str());
    } else {
      TDeviceJob job = DefaultDeviceJob(Date());
      job.DeviceName = L"Tablet";
      job.Destination = dir_.Path() + L"\\dest";
      job.Folders = {L"Tablet\\DCIM"};
      WriteTaskFile(task_, job, L"Ferrowen", L"1.0.0.0");
    }
    testsupport::TChild child;
    ASSERT_TRUE(Start(child, L"/f /close"));
    EXPECT_EQ(TDeviceBackup::kRunFailed, child.Wait(120000)) << child.Windows();
    const std::wstring log = LogText(log_);
    EXPECT_THAT(log, HasSubstr(c.Reason));
    EXPECT_THAT(log, HasSubstr(task_));
  }
}

// A settings file that cannot be read is named in the log of a forced run
// and left as it was; the run goes on with the defaults.
TEST_F(FerrowenExe, UnreadableSettingsAreKept) {
  const std::wstring ini = settings_ + L"Ferrowen.ini";
  const bool had = FileExists(ini);
  const std::string saved = had ? ReadBytes(ini) : "";
  const std::string garbage = std::string("\xFF\xFE", 2) + std::string(200, '\0');
  testsupport::WriteBytes(ini, garbage);
  testsupport::TChild child;
  ASSERT_TRUE(Start(child, L"/f /close"));
  EXPECT_EQ(0, child.Wait(120000)) << child.Windows();
  EXPECT_EQ(garbage, ReadBytes(ini));
  const std::wstring log = LogText(log_);
  EXPECT_THAT(log, HasSubstr(L"*** The settings file \"" + ini + L"\" could not be read"));
  EXPECT_THAT(log, HasSubstr(L"2 files copied"));
  if (had)
    testsupport::WriteBytes(ini, saved);
  else
    DeleteFileW(ini.c_str());
}

BOOL CALLBACK FindChildOfClass(HWND Wnd, LPARAM Param) {
  auto* f = reinterpret_cast<std::pair<std::wstring, HWND>*>(Param);
  wchar_t name[64] = {};
  GetClassNameW(Wnd, name, 64);
  if (f->first != name) return TRUE;
  f->second = Wnd;
  return FALSE;
}

HWND ChildOfClass(HWND Parent, const std::wstring& ClassName) {
  std::pair<std::wstring, HWND> f{ClassName, nullptr};
  EnumChildWindows(Parent, &FindChildOfClass, reinterpret_cast<LPARAM>(&f));
  return f.second;
}

// The program with a task and without a run: the window lists the device,
// shows its tree and names the task in its caption.
TEST_F(FerrowenExe, WindowListsTheDeviceAndItsTree) {
  testsupport::TChild child;
  ASSERT_TRUE(Start(child, L""));
  TFoundWindow found{child.Pid(), nullptr};
  HWND list = nullptr, tree = nullptr;
  for (int i = 0; i < 1200; ++i) {
    if (!found.Wnd) EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&found));
    if (found.Wnd) {
      list = ChildOfClass(found.Wnd, L"ListBox");
      tree = ChildOfClass(found.Wnd, L"SysTreeView32");
      if (list && tree && SendMessageW(list, LB_GETCOUNT, 0, 0) > 0 && SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 3)
        break;
    }
    Sleep(50);
  }
  ASSERT_NE(nullptr, found.Wnd);
  ASSERT_NE(nullptr, list);
  wchar_t text[64] = {};
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"Phone");
  EXPECT_EQ(0, SendMessageW(list, LB_GETCURSEL, 0, 0));
  // The device object, its storage and the stored folder's ancestors.
  EXPECT_GE(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
  wchar_t caption[256] = {};
  GetWindowTextW(found.Wnd, caption, 256);
  EXPECT_EQ(std::wstring(caption), L"Ferrowen - Backup files from a portable device [" + name_ + L"]");
  PostMessageW(found.Wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, child.Wait(60000)) << child.Windows();
}

// The program as a user starts it with a task, in the light style and with
// "/dark": the window lists the device and fills its tree; its pictures are
// kept as artefacts, named by the screen's dpi (a run with the prefix set to
// 144 dpi gives those of 144 dpi). The picture is taken from the screen, so
// it runs alone (ctest entry device_backup_pictures): another test's window
// would cover it.
TEST_F(FerrowenExe, ExePicturesLightAndDark) {
  int dpi = 96;
  {
    const HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
  }
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    testsupport::TChild child;
    ASSERT_TRUE(Start(child, dark ? L"/dark" : L""));
    TFoundWindow found{child.Pid(), nullptr};
    HWND tree = nullptr, files = nullptr;
    for (int i = 0; i < 1200; ++i) {
      if (!found.Wnd) EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&found));
      if (found.Wnd) {
        tree = ChildOfClass(found.Wnd, L"SysTreeView32");
        files = ChildOfClass(found.Wnd, L"SysListView32");
        if (tree && files && SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 3) break;
      }
      Sleep(50);
    }
    ASSERT_NE(nullptr, found.Wnd);
    ASSERT_NE(nullptr, tree);
    SetWindowPos(found.Wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const testsupport::TPicture pic = testsupport::WaitForPaintedPicture(found.Wnd, nullptr);
    ASSERT_FALSE(pic.SingleColour());
    EXPECT_TRUE(testsupport::SavePicture(pic, testsupport::ArtefactsFolder() + L"\\ferrowen-exe-" +
                                                  (dark ? L"dark-" : L"light-") + std::to_wstring(dpi) + L".bmp"));
    testsupport::ExpectStyleBackground(pic.Dominant(), dark);
    PostMessageW(found.Wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, child.Wait(60000)) << child.Windows();
  }
}

TEST_F(FerrowenExe, ForcedRunWithoutCloseStaysOpenWithoutLogFile) {
  testsupport::TChild child;
  ASSERT_TRUE(Start(child, L"/f"));
  TFoundWindow found{child.Pid(), nullptr};
  for (int i = 0; i < 1200 && !(found.Wnd && FileExists(Copy(L"b.txt"))); ++i) {
    if (!found.Wnd) EnumWindows(&FindMainWindow, reinterpret_cast<LPARAM>(&found));
    Sleep(50);
  }
  ASSERT_NE(nullptr, found.Wnd);
  EXPECT_TRUE(FileExists(Copy(L"b.txt")));
  Sleep(200);
  EXPECT_TRUE(child.Running());
  PostMessageW(found.Wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, child.Wait(60000)) << child.Windows();
  EXPECT_FALSE(FileExists(log_));
}

TEST(DeviceService, MissingServiceGivesAnEmptyListAndSaysWhy) {
  TComInit com;
  TDeviceBackup b;
  EXPECT_EQ(0, b.LoadDeviceList(L""));
  ASSERT_EQ(3u, b.Log.size());
  EXPECT_EQ(L"  Loading device list", b.Log[0]);
  EXPECT_EQ(L"    Portable devices are not available: " +
                CheckResultText(REGDB_E_CLASSNOTREG, L"TPortableDeviceManager.Refresh:CoCreateInstance"),
            b.Log[1]);
  EXPECT_EQ(L"    No portable device found", b.Log[2]);
  EXPECT_FALSE(b.SelectDevice(0));
}

}  // namespace
