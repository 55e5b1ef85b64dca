// The programs' windows as a user sees them from the start: the style they
// choose, and the place they come back to, also after a start at another
// resolution. The tests change the Wine user's resolution and dark-mode
// setting for the programs they start and picture windows from the screen,
// so they run alone (ctest entry startup_screen).
#include "platform/rtl/Win.h"
#include "foundation/QvUtils.h"
#include "mailprofile_backup/tests/UserThunderbird.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

using testsupport::ExeFolder;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// A DWORD value under HKEY_CURRENT_USER, set while the object lives; the
// value before (or its absence) is put back.
class TUserValue {
 public:
  TUserValue(std::wstring Key, std::wstring Name, DWORD Value) : FKey(std::move(Key)), FName(std::move(Name)) {
    DWORD size = sizeof FOld;
    FHad = RegGetValueW(HKEY_CURRENT_USER, FKey.c_str(), FName.c_str(), RRF_RT_REG_DWORD, nullptr, &FOld, &size) ==
           ERROR_SUCCESS;
    Set(Value);
  }
  ~TUserValue() {
    if (FHad)
      Set(FOld);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, FKey.c_str(), FName.c_str());
  }
  TUserValue(const TUserValue&) = delete;
  TUserValue& operator=(const TUserValue&) = delete;

 private:
  void Set(DWORD Value) {
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CURRENT_USER, FKey.c_str(), FName.c_str(), REG_DWORD, &Value, sizeof Value));
  }
  std::wstring FKey, FName;
  DWORD FOld = 0;
  bool FHad = false;
};

// The resolution the programs started meanwhile find (Wine reads it once
// per process).
struct TResolution : TUserValue {
  explicit TResolution(DWORD Dpi) : TUserValue(L"Control Panel\\Desktop", L"LogPixels", Dpi) {}
};

// A file put back as it was (or removed) when the object goes.
class TKeptFile {
 public:
  explicit TKeptFile(std::wstring Name) : FName(std::move(Name)), FHad(testsupport::FileExists(FName)) {
    if (FHad) FOld = testsupport::ReadBytes(FName);
  }
  ~TKeptFile() {
    if (FHad)
      WriteBytes(FName, FOld);
    else
      DeleteFileW(FName.c_str());
  }
  TKeptFile(const TKeptFile&) = delete;
  TKeptFile& operator=(const TKeptFile&) = delete;

 private:
  std::wstring FName;
  bool FHad;
  std::string FOld;
};

// The test's thread sees the programs' windows in screen pixels, as they
// do (per-monitor awareness; the test executable itself is unaware, and
// Wine would scale what it sees of a window of another resolution).
class TScreenPixels {
 public:
  TScreenPixels() {
    if (FSet) FOld = FSet(reinterpret_cast<HANDLE>(-3));
  }
  ~TScreenPixels() {
    if (FSet && FOld) FSet(FOld);
  }

 private:
  using TSetContext = HANDLE(WINAPI*)(HANDLE);
  TSetContext FSet = reinterpret_cast<TSetContext>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
  HANDLE FOld = nullptr;
};

struct TProgram {
  const wchar_t* Name;
  const wchar_t* Caption;  // how its main window's caption begins
};
constexpr TProgram Sentrel{L"Sentrel", L"File change monitoring"};
constexpr TProgram Tellvane{L"Tellvane", L"Backup and restore Thunderbird"};
constexpr TProgram Ferrowen{L"Ferrowen", L"Ferrowen - "};

HWND VisibleMainWindow(DWORD Pid, const wchar_t* Caption) { return testsupport::TopWindowOf(Pid, Caption, true); }

TRect WindowRect(HWND Wnd) {
  RECT r{};
  GetWindowRect(Wnd, &r);
  return TRect(r.left, r.top, r.right, r.bottom);
}

TSize ClientSize(HWND Wnd) {
  RECT r{};
  GetClientRect(Wnd, &r);
  return TSize{r.right, r.bottom};
}

TRect WorkArea(HWND Wnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST), &info);
  return TRect(info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
}

bool Inside(const TRect& R, const TRect& Area) {
  return R.Left >= Area.Left && R.Top >= Area.Top && R.Right <= Area.Right && R.Bottom <= Area.Bottom;
}

std::string Text(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " - " + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

class ExeScreen : public testing::Test {
 protected:
  void SetUp() override {
    // Tellvane's window needs a profile, a backup folder and the main program.
    WriteBytes(TellvaneIni(), testsupport::TUserThunderbird::WindowSettings(dir_ / L"bu"));
    testsupport::InstallStandin(dir_.Path());
  }

  std::wstring TellvaneIni() const { return dir_ / L"tellvane.ini"; }
  // The settings files of Sentrel and Ferrowen lie in the prefix's settings
  // folder, where the programs find them.
  static std::wstring SettingsFile(const TProgram& P) {
    std::wstring app, user, programFiles;
    GetStandardPaths(app, user, programFiles);
    return ProgramSettingsFolder(app, ExeFolder() + L"\\") + P.Name + L".ini";
  }
  std::wstring OwnSettings(const TProgram& P) const {
    return &P == &Tellvane ? TellvaneIni() : SettingsFile(P);
  }

  // Starts the program (the suite's configuration file is the test's
  // Velmora.cfg) and waits for its main window.
  HWND Start(testsupport::TChild& Child, const TProgram& P, const std::wstring& Options = L"") {
    const std::wstring ini = &P == &Tellvane ? TellvaneIni() : dir_ / L"settings.ini";
    if (!Child.Start(L"\"" + ExeFolder() + L"\\" + P.Name + L".exe\" /ini:\"" + ini + L"\" " + Options, {},
                     dir_.Path())) {
      ADD_FAILURE() << "cannot start " << testing::PrintToString(P.Name);
      return nullptr;
    }
    HWND wnd = nullptr;
    for (int i = 0; i < 1200 && !wnd; ++i) {
      wnd = VisibleMainWindow(Child.Pid(), P.Caption);
      if (!wnd) Sleep(50);
    }
    EXPECT_NE(nullptr, wnd) << testing::PrintToString(P.Name) << Child.Windows();
    return wnd;
  }
  static void Close(testsupport::TChild& Child, HWND Wnd) {
    PostMessageW(Wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, Child.Wait(60000)) << Child.Windows();
  }

  TempDir dir_;
  testsupport::TUserThunderbird tb_;
  TKeptFile sentrelIni_{SettingsFile(Sentrel)}, ferrowenIni_{SettingsFile(Ferrowen)};
  TScreenPixels pixels_;
};

// Sentrel and Tellvane in the dark style with "/dark", and with [Config]
// DarkMode of the configuration file when Windows is set to dark; in the
// light style otherwise. The pictures are kept as artefacts.
TEST_F(ExeScreen, StyleFromTheOptionAndTheSettings) {
  const struct {
    const char* Name;
    const wchar_t* Option;
    const char* Config;  // Velmora.cfg
    DWORD AppsUseLightTheme;
    bool Dark;
  } cases[] = {
      {"light", L"", "", 1, false},
      {"option", L"/dark", "", 1, true},
      {"setting, Windows dark", L"", "[Config]\r\nDarkMode=1\r\n", 0, true},
      {"setting, Windows light", L"", "[Config]\r\nDarkMode=1\r\n", 1, false},
      {"Windows dark alone", L"", "[Config]\r\nDarkMode=0\r\n", 0, false},
  };
  DeleteFileW(SettingsFile(Sentrel).c_str());
  for (const TProgram* p : {&Sentrel, &Tellvane}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(p->Name) + " " + c.Name);
      WriteBytes(dir_ / L"Velmora.cfg", c.Config);
      TUserValue windows(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
                         c.AppsUseLightTheme);
      testsupport::TChild child;
      const HWND wnd = Start(child, *p, c.Option);
      ASSERT_NE(nullptr, wnd);
      SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      const testsupport::TPicture pic = testsupport::WaitForPaintedPicture(wnd, nullptr);
      ASSERT_FALSE(pic.SingleColour());
      testsupport::SavePicture(pic, testsupport::ArtefactsFolder() + L"\\" + p->Name + L"-exe-" +
                                        (c.Dark ? L"dark-" : L"light-") + std::to_wstring(&c - cases) + L".bmp");
      testsupport::ExpectStyleBackground(pic.Dominant(), c.Dark);
      Close(child, wnd);
    }
  }
}

// Each program comes back to where it was closed, also after a start at
// another resolution; Sentrel keeps its size as the same window, scaled:
// larger at 144 dpi, as before at 96 dpi again.
TEST_F(ExeScreen, PlaceKeptAcrossResolutions) {
  for (const TProgram* p : {&Sentrel, &Tellvane, &Ferrowen}) {
    SCOPED_TRACE(testing::PrintToString(p->Name));
    const bool sized = p == &Sentrel;
    if (p != &Tellvane) DeleteFileW(SettingsFile(*p).c_str());
    TRect closedAt;
    TSize client96;
    {
      testsupport::TChild child;
      const HWND wnd = Start(child, *p);
      ASSERT_NE(nullptr, wnd);
      TRect r = WindowRect(wnd);
      SetWindowPos(wnd, nullptr, 60, 40, r.Width() + (sized ? 100 : 0), r.Height() + (sized ? 50 : 0),
                   SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0 : SWP_NOSIZE));
      for (int i = 0; i < 200 && WindowRect(wnd).Left != 60; ++i) Sleep(20);
      closedAt = WindowRect(wnd);
      ASSERT_EQ(60, closedAt.Left);
      client96 = ClientSize(wnd);
      Close(child, wnd);
    }
    {
      const TResolution dpi(144);
      testsupport::TChild child;
      const HWND wnd = Start(child, *p);
      ASSERT_NE(nullptr, wnd);
      const TRect r = WindowRect(wnd);
      EXPECT_TRUE(Inside(r, WorkArea(wnd))) << Text(r);
      if (p != &Ferrowen) {
        // Ferrowen's window is wider than the screen at 144 dpi: it is
        // brought inside instead.
        EXPECT_EQ(closedAt.Left, r.Left);
        EXPECT_EQ(closedAt.Top, r.Top);
      }
      if (sized) {
        const TSize client = ClientSize(wnd);
        EXPECT_NEAR(client96.cx * 3 / 2, client.cx, 1);
        EXPECT_NEAR(client96.cy * 3 / 2, client.cy, 1);
      }
      closedAt = r;
      Close(child, wnd);
    }
    testsupport::TChild child;
    const HWND wnd = Start(child, *p);
    ASSERT_NE(nullptr, wnd);
    EXPECT_EQ(closedAt.Left, WindowRect(wnd).Left);
    EXPECT_EQ(closedAt.Top, WindowRect(wnd).Top);
    if (sized) {
      const TSize client = ClientSize(wnd);
      EXPECT_NEAR(client96.cx, client.cx, 1);
      EXPECT_NEAR(client96.cy, client.cy, 1);
    }
    Close(child, wnd);
  }
}

// A stored place off the screen, or a size larger than the screen, shows
// the window inside the work area.
TEST_F(ExeScreen, PlaceOffTheScreenComesInside) {
  const struct {
    const TProgram* Program;
    std::string Settings;
  } cases[] = {
      {&Sentrel, "[Config]\r\nTop=-3000\r\nLeft=5000\r\nHeight=3000\r\nWidth=4000\r\nDpi=96\r\n"},
      {&Sentrel, "[Config]\r\nTop=4000\r\nLeft=-900\r\nHeight=1500\r\nWidth=2000\r\n"},
      {&Tellvane, testsupport::TUserThunderbird::WindowSettings(dir_ / L"bu") + "Top=5000\r\nLeft=-3000\r\n"},
      {&Ferrowen, "[Config]\r\nTop=-3000\r\nLeft=5000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Program->Name) + " " + c.Settings);
    WriteBytes(OwnSettings(*c.Program), c.Settings);
    testsupport::TChild child;
    const HWND wnd = Start(child, *c.Program);
    ASSERT_NE(nullptr, wnd);
    const TRect r = WindowRect(wnd);
    EXPECT_TRUE(Inside(r, WorkArea(wnd))) << Text(r) << " in " << Text(WorkArea(wnd));
    Close(child, wnd);
  }
}

}  // namespace
