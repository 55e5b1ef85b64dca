// Constants, start-up flags and the main program's settings records shared by
// the suite's programs, with the date formats and the placeholder tables of
// task files and log names.
#pragma once
#include "foundation/WinApiUtils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Flags.h"
#include "platform/rtl/Types.h"
#include <cstdint>
#include <string>

// Operating-system flags, set before the main block runs.
extern bool IsWin2000;  // NT platform, major version 5 or more
extern bool IsVista;    // major 6 or more
extern bool IsWin7;     // 6.1 or later
extern bool IsWin8;     // 6.2 or later
extern bool IsWin10;    // major 10 or more
extern bool IsWin64;
extern bool IsProcess64;
extern bool ScreenReaderActive;
// "<first year>-<current year> ", formed at start.
extern std::wstring ProductYears;

// First year of the product.
constexpr int ProductFirstYear = 2025;

// Sets the flags above from Version and the system.
void SetOsFlags(const TWinVersion& Version);
std::wstring FormatProductYears(TDateTime Today);

// ---- the main program's settings ----

// The main program's executable, its settings file is the same name with "ini".
inline constexpr wchar_t MainProgramExe[] = L"Velmora.exe";

// The power action after unattended runs, and the suspend action.
enum TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum TSuspendMode { smNone, smStandby, smHibernate };

enum TIniLoc { ilNormal, ilRegistry, ilCommand };
enum TWindowAction { waDefPos, waChangeSize, waToolTips };
using TWindowActions = TFlags<TWindowAction, uint8_t>;
TWindowActions FlagSetOf(TWindowAction);
// Edit state of a device task file.
enum TEditStatus { esNew, esChanged, esSaved };

// Printer and font of the text viewer; margins in tenths of a millimetre.
struct TPrinterSettings {
  std::wstring PrtName;  // empty: no printer chosen
  TRect Margins{200, 150, 100, 150};
  int Feed = 0;
  std::wstring FontName = L"Courier New";
  int FontSize = 10;
  TFontStyles FontStyle = 0;
  TPrinterOrientation Orientation = poPortrait;
};

// The file types (extensions, comma-separated) that are never compressed:
// the main program's own list (TQvCopySettings::NoCompress, its INI's
// [Config] NoCompress) comes on top of this built-in one.
extern const wchar_t BuiltinNoCompress[];

struct TQvCopySettings {
  std::wstring NoCompress;
  int CompMode = 0, BufferSize = 0, FTPBufferSize = 0;
};

struct TQvSecCopySettings {
  std::wstring BakPrefix, SyncPrefix, BakSuffix, SyncSuffix;
};

struct TQvViewSettings {
  TWindowActions WindowActions = 0;
  bool SizeProgress = false, InstantShowTask = false, StatusOnTop = false, PlaySound = false,
       ShowNotifications = false, ShowToolTips = false, DarkMode = false;
  int AutoWaitTime = 0, ComBgCol = 0, ComFgCol = 0;
  std::wstring CustomCols;
};

struct TProxyParams {
  bool UseProxy = false;
  std::wstring Server, Username, Password;
  int Port = 0;
};

struct TQvStartSettings {
  bool NoSplashScreen = false, FailNotification = false, ScanOnStart = false, UpdateChg = false,
       CheckUpdates = false;
  TProxyParams ProxySettings;
  int StartupDelay = 0;
};

struct TQvShutdownSettings {
  TDownMode DownMode = dmNone;
  bool LockComputer = false;
  int ShutdownDelay = 0;
};

struct TDateSelection {
  int Mode = 0, Count = 0, Auto = 0;
  TDateTime Date = 0;
};

struct TQvLogSettings {
  int LogMode = 0, LogSize = 0;
  bool DecimalSizes = false;
  std::wstring MailLogPrefix;
  TDateSelection LogDelSettings;
};

struct TQvOtherSettings {
  std::wstring DefaultTask, DefDriveId;
  int MinPwdLength = 0, MaxWaitTime = 0;
  bool ContextMenu = false, UseWizard = false, VssLog = false, SMTPLog = false;
};

struct TQvDirectories {
  std::wstring TaskDir, LogDir, TempDir;
  TIniLoc IniLoc = ilNormal;
  bool UseTaskDir = false, UseLogDir = false, UseTempDir = false;
};

struct TQvSettings {
  TQvCopySettings CopySettings;
  TQvSecCopySettings SecCopySettings;
  TQvViewSettings ViewSettings;
  TQvStartSettings StartSettings;
  TQvShutdownSettings ShutdownSettings;
  TPrinterSettings PrinterSettings;
  TQvLogSettings LogSettings;
  TQvOtherSettings OtherSettings;
  TQvDirectories Directories;
};

// Set by each program at start (InitSuiteSettings).
extern TQvSettings MainProgramSettings;
// The suite's settings folder as the program determined it (full path).
extern std::wstring SettingsFolder;
// The main program's settings file: MainProgramExe with "ini" in SettingsFolder.
extern std::wstring MainIniFile;
// The Windows user name recorded at start.
extern std::wstring CurrentUserName;
// What GetTaskLogName returns when a task names no log; empty.
extern std::wstring DefaultLogName;

// ---- date and time formats ----

// Set from the user's locale by InitDateTimeFormats. The picker formats are
// those of the date-time picker control, the others the runtime's patterns.
extern std::wstring PickerTimeFormat;  // "HH:mm"
extern std::wstring ShortTimeFormat;   // "hh:nn"
extern std::wstring LongTimeFormat;    // "hh:nn:ss"
extern std::wstring PickerDateFormat;  // "yyyy-MM-dd"
extern std::wstring DateFormat;        // "yyyy-mm-dd"

// Reads LOCALE_ITIME and LOCALE_IDATE of the user's default locale and sets
// the formats above (SetDateTimeFormats).
void InitDateTimeFormats();
// The formats for the locale values ITime (not 0: 24-hour clock) and IDate
// (0 month first, 1 day first, else year first). A value that is no number
// counts as 1 for ITime and 2 for IDate.
void SetDateTimeFormats(const std::wstring& ITime, const std::wstring& IDate);

// ---- placeholders of task files and log names ----

// Offered for the external programs of a task (the main program expands them).
inline constexpr const wchar_t* ExternalProgramPlaceholders[] = {
    L"%taskname%", L"%dest%",     L"%zipname%",  L"%sysdir%",  L"%taskdir%",
    L"%progpath%", L"%username%", L"%password%", L"%logfile%", L"%status%"};
// Expanded in log-file names by ReplaceLogPlaceholders (QvUtils), in this order.
inline constexpr const wchar_t* LogNamePlaceholders[] = {
    L"%date%",     L"%time%",         L"%yaw%",  L"%yam%",   L"%year%",
    L"%username%", L"%computername%", L"%dest%", L"%drive%", L"%volume%"};
