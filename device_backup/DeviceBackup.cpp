/*
 * Copies chosen folders of a portable device to a destination on disk, keeps the task files that
 * describe such a job, and writes a log. LoadDeviceList fills the device list, SelectDevice or
 * LoadTask sets FDevice and reads its contents, and BackupDeviceFolders then walks the job's
 * folders through CopyFolder and CopyFiles. FRunning is set while the device is read or copied;
 * since Poll lets the window process messages meanwhile, methods that would change the device test
 * it first. RunStartStep ties these steps together for a start with a command line.
 */
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include "device_backup/DeviceBackup.h"
#include "copyengine/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinShell.h"
#include "foundation/WinShellLinks.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/StrConv.h"

#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <deque>

namespace {

// Without the dot, which ReadCommandLine puts before it.
const wchar_t kTaskExt[] = L"fwj";

// Set while it lives.
struct TRunningFlag {
  // The destructor sets false and does not restore a former value, so two of these must not be
  // nested on the same flag. It also clears the flag when an exception leaves the block.
  bool& Flag;
  explicit TRunningFlag(bool& F) : Flag(F) { Flag = true; }
  ~TRunningFlag() { Flag = false; }
};

// Whole milliseconds, so that a time written to a file and read back
// compares equal.
int64_t Millis(TDateTime T) { return std::llround(static_cast<double>(T) * 86400000.0); }

bool IsAbsoluteDestination(const std::wstring& Path) {
  // "C:\Backup" and "\\server\share" pass; "C:Backup", "\Backup" and "\\\x" do not, as they depend
  // on the current drive or folder or name no server.
  if (Path.size() >= 3 && std::iswalpha(Path[0]) && Path[1] == L':' && Path[2] == L'\\') return true;
  return Path.size() > 2 && Path[0] == L'\\' && Path[1] == L'\\' && Path[2] != L'\\';
}

// Creates Folder with all missing parents; 0 or the system error.
int ForceFolder(const std::wstring& Folder) {
  // The two "exists" codes of the call below also count as success, so a folder that another
  // program makes after this test is no error.
  if (DirectoryExists(Folder)) return 0;
  int rc = SHCreateDirectoryExW(nullptr, MakeLongPath(Folder).c_str(), nullptr);
  return rc == ERROR_ALREADY_EXISTS || rc == ERROR_FILE_EXISTS ? 0 : rc;
}

// The log line of a file that could not be copied: the error, and which
// file it was.
std::wstring FileErrorLine(const std::wstring& Message, const std::wstring& Target) {
  return L"  *** " + Message + L": \"" + Target + L"\"";
}

// The log line of a name stored other than the device gives it (Name, with
// Suffix); empty when it is stored as it is.
std::wstring RenamedLine(const std::wstring& DeviceName, const std::wstring& Name, const std::wstring& Suffix) {
  // A name that was both changed and numbered gets this first line alone; the name shown is the
  // final one in either case.
  if (SafeFileName(DeviceName) != DeviceName)
    return SafeFormat(_(L"Name not allowed by Windows, saved as: %s"), {Name + Suffix});
  if (Name != DeviceName) return SafeFormat(_(L"Name already used, saved as: %s"), {Name + Suffix});
  return L"";
}

// The default reports of whoever may be asked (the screen once the main
// block has installed it); no window shows the run, no file name is given.
class TDefaultDeviceReports : public TDeviceReports {
 public:
  TReportAnswer Report(const TUserReport& R) override { return DefaultReports().Report(R); }
  void LogLine(const std::wstring& Line) override { DefaultReports().LogLine(Line); }
  void KeepResponsive() override { DefaultReports().KeepResponsive(); }
};

}  // namespace

// ---- folders ----

std::wstring DeviceTaskFolder(const std::wstring& SettingsDir, const std::wstring& UserPath) {
  // The folder set in the main program's ini file is taken if it exists. A missing or unreadable
  // ini file, an empty entry and a folder that is gone lead alike to the subfolder of UserPath.
  const std::wstring mainIni = AddPathDelimiter(SettingsDir) + ReplaceExtension(MainProgramExe, L"ini");
  std::wstring dir;
  if (FileExists(mainIni)) {
    try {
      auto ini = TUnicodeIniFile::CreateForRead(mainIni);
      dir = ini.ReadString(L"Config", L"JobDir", L"");
    } catch (const Exception&) {
      dir.clear();
    }
    if (!dir.empty()) dir = AddPathDelimiter(dir);
    if (!dir.empty() && !DirectoryExists(dir)) dir.clear();
  }
  if (dir.empty()) dir = AddPathDelimiter(UserPath) + L"Velmora\\";
  return AddPathDelimiter(ExpandIfRelative(dir));
}

// Turns a device's name into one that Windows can store, never an empty one. "a:b?.jpg" becomes
// "a_b_.jpg". Different device names can give the same result, which is why DistinctName has to
// follow wherever names share a folder.
std::wstring SafeFileName(const std::wstring& Name) {
  std::wstring s = Name;
  for (auto& c : s)
    if (c < 32 || wcschr(L"<>:\"/\\|?*", c)) c = L'_';
  // Windows drops dots and blanks at the end of a name, so the stored file would have another name
  // than the one recorded: "foo. " becomes "foo__".
  for (size_t i = s.size(); i > 0 && (s[i - 1] == L'.' || s[i - 1] == L' '); --i) s[i - 1] = L'_';
  if (s.empty()) return L"_";
  // CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1..9, LPT1..9, also with an
  // extension and with blanks or dots before it, which Windows drops.
  std::wstring base = UpperCase(s.substr(0, s.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  // The part before the first dot decides: "nul.tar.gz" gives the base NUL and is stored as
  // "_nul.tar.gz".
  static const wchar_t* const reserved[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  bool isReserved = std::any_of(std::begin(reserved), std::end(reserved),
                                [&](const wchar_t* R) { return base == R; });
  // Exactly one digit from 1 to 9 must follow, so "COM10" and "LPT0" stay as they are.
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
      base[3] >= L'1' && base[3] <= L'9')
    isReserved = true;
  return isReserved ? L"_" + s : s;
}

// ---- TDeviceBackup ----

TDeviceBackup::TDeviceBackup() : Job(DefaultDeviceJob(Date())) {}

TDeviceBackup::~TDeviceBackup() {
  // The pointer goes before the manager that handed it out.
  FDevice = nullptr;
  FManager.reset();
}

TPortableDeviceManager& TDeviceBackup::DevManager() {
  // Made at the first use, so that an object of this class can be constructed without touching the
  // portable devices.
  if (!FManager) FManager = std::make_unique<TPortableDeviceManager>();
  return *FManager;
}

TDeviceReports& TDeviceBackup::Reports() const {
  // With no reports set, the defaults answer, so callers need not test for null.
  static TDefaultDeviceReports defaults;
  return FReports ? *FReports : defaults;
}

void TDeviceBackup::AddLogLine(const std::wstring& Text, int Indent) {
  Log.push_back(std::wstring(static_cast<size_t>(std::max(Indent, 0)), L' ') + Text);
  // During a run the line just waits for the next Poll or the end of the run, which keeps many
  // quick lines from redrawing the view one by one. Outside a run it is reported at once.
  FLogPending = true;
  if (!FRunning) FlushLog();
}

void TDeviceBackup::FlushLog() {
  if (!FLogPending) return;
  // Cleared before the report, so that a line added during LogChanged marks the log as pending
  // again.
  FLogPending = false;
  Reports().LogChanged();
}

void TDeviceBackup::Poll() {
  FlushLog();
  // Noted before the messages are processed, so the time KeepResponsive takes counts towards the
  // next interval of PollDue.
  FLastPoll = GetTickCount64();
  Reports().KeepResponsive();
}

bool TDeviceBackup::PollDue() const { return GetTickCount64() - FLastPoll >= kPollMs; }

void TDeviceBackup::ClearLog() {
  Log.clear();
  // Counts each fresh start of the log, here and in LoadDeviceList; the number of lines alone
  // could not tell a new log from a longer one.
  ++FLogGeneration;
  FLogPending = false;
  Reports().LogChanged();
}

std::wstring TDeviceBackup::LogFileName() const {
  // A task "D:\jobs\phone.fwj" gives "fw-phone.log". SettingsDir is joined as it stands and must
  // end with a backslash.
  return SettingsDir + L"fw-" + ChangeFileExt(ExtractFileName(TaskName), L".log");
}

bool TDeviceBackup::SaveLog() {
  // UTF-8 with a byte order mark and CR LF line ends. An existing log of this task is replaced.
  std::string bytes = "\xEF\xBB\xBF";
  for (const auto& line : Log) bytes += WideToUtf8(line) + "\r\n";
  TFileHandle h(CreateFileW(LogFileName().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!h) return false;
  DWORD written = 0;
  // A write that stores fewer bytes than asked for also counts as failed.
  return WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// ---- devices ----

int TDeviceBackup::LoadDeviceList(const std::wstring& Heading) {
  // A running backup still uses the manager's objects, so the list is not refreshed and the known
  // count is returned.
  if (FRunning) return static_cast<int>(DeviceNames.size());
  Log.clear();
  ++FLogGeneration;
  if (!Heading.empty()) Log.push_back(Heading);
  AddLogLine(_(L"Loading device list"), 2);
  DeviceNames.clear();
  // Dropped before Refresh, which may renew the devices it points into. A caller has to select a
  // device again afterwards.
  FDevice = nullptr;
  TPortableDeviceManager& manager = DevManager();
  try {
    manager.Refresh();
  } catch (const EOleSysError& e) {
    AddLogLine(SafeFormat(_(L"Portable devices are not available: %s"), {e.Message}), 4);
  }
  for (int i = 0; i < manager.DeviceCount(); ++i) {
    // Each device is opened once here so that its error appears in the log. Its name is added even
    // then, which keeps the indexes of DeviceNames equal to those of the manager, as SelectDevice
    // expects.
    try {
      manager.GetDevice(i);
    } catch (const EOleSysError& e) {
      AddLogLine(e.Message, 4);
    }
    DeviceNames.push_back(manager.DeviceList().Data(i).FriendlyName);
  }
  manager.GetDevice(-1);
  const int count = manager.DeviceCount();
  AddLogLine(FormatCountText(_(L"No portable device found"), _(L"1 portable device found"),
                             _(L"%u portable devices found"), count, true),
             4);
  return count;
}

bool TDeviceBackup::SelectDevice(int Index) {
  if (FRunning) return false;
  // Cleared first, so that a failed selection does not leave the former device in use.
  FDevice = nullptr;
  try {
    FDevice = DevManager().GetDevice(Index);
  } catch (const EOleSysError& e) {
    AddLogLine(e.Message, 2);
    return false;
  }
  return ReopenDevice();
}

void TDeviceBackup::ShowObjectCount(int Count, bool NewLine) {
  const std::wstring line = L"    " + SafeFormat(_(L"%u objects found"), {Count});
  // Without NewLine the last line is overwritten, so the number counts up in place. The last line
  // therefore has to be the count line, and ReadDirectoryStructure writes one with 0 before the
  // reading starts.
  if (NewLine || Log.empty())
    Log.push_back(line);
  else
    Log.back() = line;
  FLogPending = true;
  // Reported directly, as AddLogLine would hold the line back while FRunning is set.
  FlushLog();
}

void TDeviceBackup::ReadDirectoryStructure() {
  AddLogLine(_(L"Reading the directory structure"), 2);
  ShowObjectCount(0, true);
  TPortableDeviceContent& content = *FDevice->Content();
  {
    // The window answers while the device is read; what would change the
    // device meanwhile is refused (Running).
    TRunningFlag running(FRunning);
    content.Refresh([this](int Index, const std::wstring&) {
      // The count and the window are served at every tenth object (0, 10, 20 and so on), to keep
      // the reading fast. The exact total replaces the last number after the reading.
      if (Index % 10 != 0) return;
      ShowObjectCount(Index, false);
      Poll();
    });
  }
  ShowObjectCount(content.ObjectCount(), false);
  AddLogLine(SafeFormat(_(L"%u directories found"), {content.FolderCount()}), 4);
  const TErrorList& errors = content.ErrorObjects();
  if (errors.Count() > 0) {
    AddLogLine(L"* " + _(L"Errors occurred when reading the directory structure") + L":");
    for (int i = 0; i < errors.Count(); ++i) {
      // An object with an error may be missing from the contents; its line then has an empty name
      // but still the ID.
      TPortableDeviceObject* o = content.GetObjectByID(errors.ObjectID(i));
      AddLogLine(SafeFormat(_(L"Object \"%s\" (%s): %s"),
                            {errors.ObjectID(i), o ? o->DisplayName() : std::wstring(),
                             SystemErrorText(static_cast<uint32_t>(errors.GetErrorCode(i)))}),
                 4);
    }
  }
}

bool TDeviceBackup::ReopenDevice() {
  if (!FDevice) return false;
  const TDeviceList& list = DevManager().DeviceList();
  // The name comes from the list entry with the same device ID and stays empty if there is none.
  std::wstring name;
  for (int i = 0; i < list.Count(); ++i)
    if (list.DeviceID(i) == FDevice->DeviceID()) name = list.Data(i).FriendlyName;
  AddLogLine(_(L"Selected: ") + name, 2);
  ReadDirectoryStructure();
  // A single object or none counts as not ready; LoadTask then asks for the device to be connected
  // and tries again.
  return FDevice->Content()->ObjectCount() > 1;
}

// ---- task files ----

void TDeviceBackup::SetEditStatus(TEditStatus Status) {
  // Without a task name the status stays as it is. SaveTask sets TaskName first, so that its
  // failure can mark the task as changed.
  if (!TaskName.empty()) EditStatus = Status;
}

void TDeviceBackup::Tell(const std::wstring& Text) {
  // Nobody could close a message box in an unattended run, so the text goes to the log.
  if (Unattended())
    AddLogLine(L"*** " + Text);
  else
    Reports().Error(Text);
}

// Loads a task together with its device: it is accepted only once the file is read and the device
// has contents. The destructor of keep puts the old TaskName back on each return before Loaded is
// set, and on an exception.
bool TDeviceBackup::LoadTask(const std::wstring& FileName) {
  // A task that was not loaded never becomes the current one: saving would
  // write the window's job over it.
  struct TKeepName {
    std::wstring& Name;
    const std::wstring Previous;
    bool Loaded = false;
    TKeepName(std::wstring& N, const std::wstring& File) : Name(N), Previous(N) { Name = File; }
    ~TKeepName() {
      if (!Loaded) Name = Previous;
    }
  } keep(TaskName, FileName);
  // The file is read into a copy, so that Job stays untouched if a later step fails or the user
  // gives up.
  TDeviceJob job = Job;
  try {
    ReadTaskFile(FileName, job);
  } catch (const Exception& e) {
    Tell(e.Message);
    return false;
  }
  // A device that cannot be opened leaves FDevice null, which ReopenDevice answers with false, so
  // both kinds of failure enter the loop below.
  auto open = [&] {
    try {
      FDevice = DevManager().GetDeviceByName(job.DeviceName);
    } catch (const EOleSysError& e) {
      FDevice = nullptr;
      AddLogLine(e.Message, 2);
    }
  };
  open();
  while (!ReopenDevice()) {
    const std::wstring msg = SafeFormat(
        _(L"Portable device \"%s\" is not ready!\r\nPlease connect it to the computer and activate the device!\r\n"
          L"Continue?"),
        {job.DeviceName});
    // Nobody to connect it: the run ends here.
    if (Unattended()) {
      AddLogLine(L"*** " + SafeFormat(_(L"Portable device \"%s\" is not ready!"), {job.DeviceName}));
      return false;
    }
    if (!Reports().Confirm(msg)) return false;
    // The refreshed list can find a device connected in the meantime. It also clears the log and
    // FDevice, which is why open has to follow.
    LoadDeviceList(L"");
    open();
  }
  // Every stored folder, at any depth; those no longer on the device are named.
  TPortableDeviceContent& content = *FDevice->Content();
  std::vector<std::wstring> folders;
  for (const auto& path : job.Folders) {
    if (content.GetObjectIndexByPath(path) >= 0)
      folders.push_back(path);
    else
      AddLogLine(SafeFormat(_(L"Directory not found on the device: %s"), {path}), 4);
  }
  // The folders not found are left out of the job in memory; the task file is not rewritten here.
  job.Folders = std::move(folders);
  Job = std::move(job);
  EditStatus = esSaved;
  keep.Loaded = true;
  return true;
}

bool TDeviceBackup::SaveTask(const std::wstring& FileName) {
  // The name is kept even if the writing fails; together with esChanged, QuerySaveTask then asks
  // about this task again.
  TaskName = FileName;
  try {
    WriteTaskFile(FileName, Job, ProgramName, ProgramVersionInfo.Version);
  } catch (const Exception& e) {
    Reports().Error(e.Message);
    SetEditStatus(esChanged);
    return false;
  }
  EditStatus = esSaved;
  return true;
}

bool TDeviceBackup::SaveTaskAs() {
  std::wstring name = TaskName;
  // The current name is offered first. Giving up the dialog changes neither TaskName nor the
  // status.
  if (!Reports().AskSaveTaskName(TaskDir, name)) return false;
  return SaveTask(name);
}

// Settles unsaved changes before the task is closed or replaced. QueryClose and OpenTask stop at
// sqCancel alone; sqNothingToSave lets them go on just like sqGoOn.
TSaveQuery TDeviceBackup::QuerySaveTask() {
  if (EditStatus != esChanged) return sqGoOn;
  TDeviceReports& reports = Reports();
  const std::wstring msg = SafeFormat(_(L"Save changed task to \"%s\"?"), {ExtractFileName(TaskName)});
  switch (reports.Report({.Kind = mdtConfirmYesNo, .Text = msg, .Default = raNo, .Place = reports.Place})) {
    case raYes: {
      // A save that fails or is given up becomes sqCancel, so the changes are not lost by going
      // on.
      bool saved = TaskName.empty() ? SaveTaskAs() : SaveTask(TaskName);
      return saved ? sqGoOn : sqCancel;
    }
    case raNo:
      if (TaskName.empty()) return sqNothingToSave;
      // The changes were declined, so the same question does not come again for them.
      EditStatus = esSaved;
      return sqGoOn;
    default:
      return sqCancel;
  }
}

bool TDeviceBackup::QueryClose() {
  if (FRunning) {
    const std::wstring text = _(L"A backup is running. The program can be closed when it has finished.");
    if (Unattended())
      AddLogLine(text);
    else
      Reports().Inform(text);
    return false;
  }
  return QuerySaveTask() != sqCancel;
}

TTaskOpen TDeviceBackup::OpenTask() {
  if (FRunning || QuerySaveTask() == sqCancel) return toCancelled;
  std::wstring name = TaskName;
  if (!Reports().AskOpenTaskName(TaskDir, name)) return toCancelled;
  // Emptied only after a file was chosen, so that giving up the dialog leaves the old log
  // readable.
  ClearLog();
  return LoadTask(name) ? toLoaded : toFailed;
}

// ---- the run ----

bool TDeviceBackup::MatchesTimeSlot(TDateTime Time) const {
  // Times are days with a fraction, so whole numbers are midnights. With FToday 45000 and Days 1,
  // tmLastDays takes times from 44999 on, that is from yesterday's midnight, and tmPrevDays takes
  // exactly the rest. tmNewer includes its limit and tmOlder excludes it. An unknown mode matches
  // nothing.
  const TTimePeriod& p = Job.TimePeriod;
  const double t = Time;
  switch (p.Mode) {
    case tmAll: return true;
    case tmNewer: return t >= p.Dat1;
    case tmOlder: return t < p.Dat2;
    // The + 1 brings in the whole last day: with Dat2 at 45000, a time of 45000.99 matches and
    // 45001 does not.
    case tmSpan: return p.Dat1 <= t && t < p.Dat2 + 1;
    case tmToday: return t >= FToday + p.DayTime;
    case tmLastDays: return std::floor(t) >= FToday - p.Days;
    case tmPrevDays: return std::floor(t) < FToday - p.Days;
    default: return false;
  }
}

bool TDeviceBackup::MatchesFilters(const std::wstring& Name, TDateTime Time) {
  return FFilter.MatchesFilter(Name) && MatchesTimeSlot(Time);
}

std::wstring TDeviceBackup::ExpandDestination(const std::wstring& Dest, const std::wstring& DeviceName) const {
  const TDateTime today = Date();
  int year, month, day;
  DecodeDate(today, year, month, day);
  // WeekOfTheYear may change it, as a week around New Year can belong to the neighbouring year.
  // Case 2 pairs it with the week number; the date and the plain year use the calendar year.
  int weekYear = year;
  const int week = WeekOfTheYear(today, weekYear);
  const int dow = DayOfWeek(today) - 1;  // 0 = Sunday, as the name tables
  std::wstring s = Dest;
  for (size_t i = 0; i < std::size(DevicePlaceholders); ++i) {
    const wchar_t* ph = DevicePlaceholders[i];
    if (TextPos(ph, s) == 0) continue;
    std::wstring value;
    // The case numbers are positions in DevicePlaceholders, so a change of order there needs the
    // same change here. On 5 March 2024 case 1 gives "2024-03-05" and case 6 gives "065".
    switch (i) {
      // A backslash or colon in the device's name would otherwise change the folder structure of
      // the destination.
      case 0: value = SafeFileName(DeviceName); break;
      case 1: value = ZeroPaddedStr(4, year) + L"-" + ZeroPaddedStr(2, month) + L"-" + ZeroPaddedStr(2, day); break;
      case 2: value = ZeroPaddedStr(4, weekYear) + L"-" + ZeroPaddedStr(2, week); break;
      case 3: value = RemoveFixedChars(FormatSettings.ShortDayNames[dow]); break;
      case 4: value = RemoveFixedChars(FormatSettings.LongDayNames[dow]); break;
      case 5: value = IntToStr(DayOfTheWeek(today)); break;
      case 6: value = ZeroPaddedStr(3, DayOfTheYear(today)); break;
      case 7: value = ZeroPaddedStr(2, week); break;
      case 8: value = ZeroPaddedStr(2, day); break;
      case 9: value = IntToStr(WeekOfTheMonth(today)); break;
      case 10: value = ZeroPaddedStr(2, month); break;
      case 11: value = RemoveFixedChars(FormatSettings.LongMonthNames[month - 1]); break;
      default: value = ZeroPaddedStr(4, year); break;
    }
    s = ReplacePlaceholder(s, ph, value);
  }
  return s;
}

std::wstring TDeviceBackup::SafeDevicePath(TPortableDeviceObject& Object) {
  TPortableDeviceContent& content = *FDevice->Content();
  std::wstring path;
  TPortableDeviceObject* o = &Object;
  // Climbs from the object to its storage root and puts each name in front: Camera, then
  // DCIM\Camera, then the root's name before both. The device itself is left out. The step limit
  // ends the loop even if parent indexes formed a circle.
  for (int steps = content.ObjectCount(); o && steps > 0; --steps) {
    const TObjectType type = o->ObjectType();
    if (type == otDevice) break;
    path = path.empty() ? SafeFileName(o->DisplayName()) : SafeFileName(o->DisplayName()) + L"\\" + path;
    if (type == otRoot) break;
    o = content.GetObject(o->ParentIndex());
  }
  return path;
}

// Runs the job and returns false only if it could not start. Folders missing on the device and
// files that fail are logged, and the result is still true.
bool TDeviceBackup::BackupDeviceFolders() {
  if (FRunning) return false;
  TRunningFlag running(FRunning);
  // The lines of the run reach the log's view at its polls, the last ones
  // before it ends.
  struct TFlushAtEnd {
    TDeviceBackup& Backup;
    ~TFlushAtEnd() { Backup.FlushLog(); }
  } flush{*this};
  FClock = TDeviceClock();
  FLastPoll = 0;

  if (!FDevice || Job.Folders.empty()) {
    AddLogLine(_(L"No directory selected"));
    return false;
  }
  FFilter.SetRegular(Job.FilterRegular);
  FFilter.SetMode(Job.FilterMode);
  try {
    // A filter that cannot be read ends the run before a folder is made or a file copied.
    FFilter.SetFilter(Job.Filter);
  } catch (const EFilterError& e) {
    AddLogLine(e.Message);
    return false;
  }
  // Expanded once for the run, so that the folders share one destination even when the date
  // changes in between.
  const std::wstring dest = ExpandDestination(Job.Destination, Job.DeviceName);
  if (!IsAbsoluteDestination(dest)) {
    AddLogLine(SafeFormat(_(L"Invalid destination directory: \"%s\""), {dest}));
    return false;
  }
  TPortableDeviceContent& content = *FDevice->Content();
  // The folders as picked at the start: the window may change the job while
  // the run processes messages.
  const std::vector<std::wstring> folders = Job.Folders;
  for (const auto& folder : folders) {
    TPortableDeviceObject* object = content.GetObjectByPath(folder);
    if (!object) {
      AddLogLine(SafeFormat(_(L"Directory not found on the device: %s"), {folder}), 2);
      continue;
    }
    // Counted anew for each chosen folder, as the closing line of the loop reports that folder's
    // files.
    FileCount = 0;
    CopyOptions = TCopyOptions{coOverwrite, coTimeStamp};
    if (ZipCompress(Job)) CopyOptions.Include(coZipCompress);
    const std::wstring target = JoinPath(dest, SafeDevicePath(*object));
    AddLogLine(_(L"Destination directory") + L": " + target, 2);
    CopyFolder(object->Index(), target, L"");
    AddLogLine(FormatCountText(_(L"No files copied"), _(L"1 file copied"), _(L"%u files copied"), FileCount, true),
               2);
  }
  return true;
}

std::wstring TDeviceBackup::DistinctName(TUsedNames& Used, const std::wstring& DeviceName,
                                         const std::wstring& Suffix) {
  // Upper case makes names that differ only in case collide, as they would on a Windows disk.
  // After "IMG.jpg", "img.JPG" becomes "img (2).JPG". The suffix takes part in the comparison but
  // is not in the result: "a.txt" stored with ".gz" occupies the name of a device file "a.txt.gz",
  // which then becomes "a.txt (2).gz".
  const std::wstring safe = SafeFileName(DeviceName);
  std::wstring name = safe;
  // insert both tests and reserves the name, so the caller need not record it.
  for (int n = 2; !Used.insert(UpperCase(name + Suffix)).second; ++n) {
    const size_t dot = safe.rfind(L'.');
    // A dot in first place starts no extension: a second ".nomedia" becomes ".nomedia (2)".
    const bool hasExt = dot != std::wstring::npos && dot > 0;
    name = (hasExt ? safe.substr(0, dot) : safe) + L" (" + IntToStr(n) + L")" + (hasExt ? safe.substr(dot) : L"");
  }
  return name;
}

void TDeviceBackup::CopyFolder(int Index, const std::wstring& BaseDest, const std::wstring& SubPath) {
  TPortableDeviceContent& content = *FDevice->Content();
  TPortableDeviceObject* top = content.GetObject(Index);
  if (!top) return;
  // Depth first without recursion, as before: the subfolders of a folder,
  // each with all below it, then the folder's own files. The names made in
  // one destination folder, folders and files alike, are kept distinct.
  struct TFrame {
    TPortableDeviceObject* Object;
    std::wstring Folder;      // destination
    std::wstring DevicePath;  // as logged
    int Depth;
    int NextChild = 0;
    TUsedNames Used;
    TExistingFiles Existing;
  };
  std::vector<TFrame> stack;
  // Makes the destination folder or, if it is there, lists its files in one pass, so that
  // CopyFiles need not ask the disk about each one. A folder that cannot be made is logged and not
  // pushed, which leaves out all below it.
  auto enter = [&](TPortableDeviceObject* Object, std::wstring Folder, std::wstring DevicePath, int Depth) {
    TExistingFiles existing;
    if (DirectoryExists(Folder)) {
      WIN32_FIND_DATAW fd;
      TFindHandle find(FindFirstFileExW(MakeLongPath(JoinPath(Folder, L"*")).c_str(), FindExInfoBasic, &fd,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
      if (find) {
        do {
          if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
          existing.emplace(UpperCase(fd.cFileName),
                           TExistingFile{fd.ftLastWriteTime, (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
        } while (FindNextFileW(find.get(), &fd));
      }
    } else if (int rc = ForceFolder(Folder); rc != 0) {
      AddLogLine(L"  *** " + SystemErrorText(static_cast<uint32_t>(rc)) + L": " + Folder);
      return;
    }
    stack.push_back({Object, std::move(Folder), std::move(DevicePath), Depth});
    stack.back().Existing = std::move(existing);
  };
  enter(top, SubPath.empty() ? BaseDest : JoinPath(BaseDest, SubPath), top->Path(), 0);
  // MatchesTimeSlot counts from this day, so it stays the same for the whole tree even past
  // midnight.
  FToday = Date();
  while (!stack.empty()) {
    // The window answers also where no file is copied for long.
    Poll();
    TFrame& frame = stack.back();
    TPortableDeviceObject* object = frame.Object;
    if (frame.NextChild < object->ChildCount()) {
      TPortableDeviceObject* child = object->GetChild(frame.NextChild++);
      if (!child) continue;
      const TObjectType type = child->ObjectType();
      // Files are passed over here; CopyFiles takes them when the subfolders are done.
      if (type != otFolder && type != otRoot) continue;
      const std::wstring devicePath = frame.DevicePath + L"\\" + child->DisplayName();
      if (frame.Depth + 1 > MaxFolderDepth) {
        AddLogLine(L"  *** " + SafeFormat(_(L"Directory nested too deeply, left out: %s"), {devicePath}));
        continue;
      }
      // The subfolders reserve their names first, and CopyFiles receives the same set, so a file
      // with the name of a subfolder is the one that gets a number.
      const std::wstring name = DistinctName(frame.Used, child->DisplayName(), L"");
      if (const std::wstring renamed = RenamedLine(child->DisplayName(), name, L""); !renamed.empty())
        AddLogLine(renamed, 2);
      // enter may move the stack: frame is not used after it.
      enter(child, JoinPath(frame.Folder, name), devicePath, frame.Depth + 1);
      continue;
    }
    // Moved out before the pop, which would destroy the names and the listing that CopyFiles still
    // needs.
    TFrame done = std::move(stack.back());
    stack.pop_back();
    CopyFiles(*done.Object, done.Folder, done.DevicePath, done.Used, done.Existing);
  }
}

void TDeviceBackup::CopyFiles(TPortableDeviceObject& Object, const std::wstring& Folder,
                              const std::wstring& DevicePath, TUsedNames& Used, const TExistingFiles& Existing) {
  AddLogLine(_(L"Subdirectory") + L": " + DevicePath, 2);
  Reports().ShowLastDir(DevicePath);

  // Up to kInFlight copies run at once. Each file's log lines, its result
  // and its stamp follow in the order the files were taken, once its copy
  // (and every copy before it) has ended.
  struct TFileCopy {
    std::vector<std::wstring> Lines;
    TFileData Data;
    std::unique_ptr<TWinCopyThread> Thread;  // none: nothing copied
    std::wstring Target;
    TDateTime Utc = 0;
  };
  // In a deque, adding at the back and removing at the front leave the other entries where they
  // are, so references to them stay valid.
  std::deque<TFileCopy> queue;
  auto finishFirst = [&] {
    TFileCopy& f = queue.front();
    int error = 0;
    std::wstring message;
    if (f.Thread) {
      // Wakes at the copy's end or when a message (a Synchronize request
      // among them) arrives; the timeout covers whatever posts none.
      const HANDLE ended = f.Thread->Handle();
      while (!f.Thread->Done())
        if (MsgWaitForMultipleObjectsEx(1, &ended, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) Poll();
      error = f.Thread->ErrorCode();
      message = f.Thread->SysErrorMsg();
      f.Thread.reset();
    }
    for (const auto& line : f.Lines) AddLogLine(line);
    // An entry without a target was skipped or could not be read from the device. It brings its
    // log lines but is neither counted nor stamped.
    if (error != 0) {
      AddLogLine(FileErrorLine(message, f.Target));
    } else if (!f.Target.empty()) {
      ++FileCount;
      // The copy thread stamped the copy before its rename; a time it could
      // not take from the device (it stamps now) is set here.
      if (!f.Data.TimeStamps.Valid) SetFileDate(f.Target, f.Utc);
      if (Job.ArchBit) SetFileAttributesW(MakeLongPath(f.Target).c_str(), FILE_ATTRIBUTE_ARCHIVE);
    }
    queue.pop_front();
  };
  // Works from the front alone, so a copy that ended early waits behind a slower one and the log
  // keeps its order. A queue longer than kInFlight forces a wait for the first copy; entries
  // without a thread count in that length too.
  auto finishDone = [&] {
    while (!queue.empty() &&
           (!queue.front().Thread || queue.front().Thread->Done() || queue.size() > kInFlight))
      finishFirst();
  };
  auto indented = [](int Indent, const std::wstring& Text) { return std::wstring(Indent, L' ') + Text; };

  for (int i = 0; i < Object.ChildCount(); ++i) {
    TPortableDeviceObject* child = Object.GetChild(i);
    if (!child || child->ObjectType() != otFile) continue;
    const std::wstring name = child->DisplayName();
    const std::wstring ext = ExtractExtension(name);
    // Size and dates in one read, for the filter and the copy.
    const TObjectFileProps props = child->FileProps();
    const TDateTime local = props.LastWriteTime;
    if (!MatchesFilters(name, local)) continue;
    // If the conversion fails, the device's local time is used unchanged.
    TDateTime utc = local;
    FILETIME ft;
    if (FClock.ToUtc(local, ft)) FileTimeToDateTime(ft, utc);

    const bool compress = Job.Compress && !IsNoCompType(Job, ext);
    // In a zip job a file whose type is exempt from compression still gets ".zip"; only coCompress
    // is switched off for it below.
    const std::wstring suffix = ZipCompress(Job) ? L".zip" : compress ? L".gz" : L"";
    // Reserved also for a file that is then skipped, so that the numbers given to later files do
    // not depend on what gets copied.
    const std::wstring safeName = DistinctName(Used, name, suffix);
    const std::wstring target = JoinPath(Folder, safeName) + suffix;
    if (compress)
      CopyOptions.Include(coCompress);
    else
      CopyOptions.Exclude(coCompress);

    // The folder's listing answers; a link's target is asked for.
    const auto there = Existing.find(UpperCase(safeName + suffix));
    bool exists = there != Existing.end();
    TDateTime targetTime = 0;
    // The listing describes the link and not the file behind it. A link whose target is gone
    // counts as not existing.
    if (exists && there->second.Link) {
      exists = LongPathFileExists(target, true);
      if (exists) targetTime = GetFileDate(target);
    } else if (exists && !FileTimeToDateTime(there->second.LastWrite, targetTime)) {
      // A time that cannot be read counts as 0, older than the dates of usual files, so that
      // orWhenOlder copies the file again.
      targetTime = 0;
    }
    const std::wstring verb = exists ? _(L"Updated") : _(L"Copied");
    bool copy = false;
    switch (Job.Overwrite) {
      // Equal times are not copied again; the target has to be older by at least a millisecond
      // after rounding.
      case orWhenOlder: copy = !exists || Millis(targetTime) < Millis(utc); break;
      case orAll: copy = true; break;
      default: copy = !exists; break;
    }
    // Skipped files get an entry as well, which keeps their line in its place among the running
    // copies. finishDone may remove this entry, so f must not be used after it.
    TFileCopy& f = queue.emplace_back();
    if (!copy) {
      f.Lines.push_back(indented(4, L"- " + _(L"Skipped") + L": " + name));
      finishDone();
      continue;
    }
    f.Lines.push_back(indented(4, L"+ " + verb + L": " + name));
    if (const std::wstring renamed = RenamedLine(name, safeName, suffix); !renamed.empty())
      f.Lines.push_back(indented(6, renamed));
    // Opening a file on the device can take time, so the window is served first if the last poll
    // is long enough ago.
    if (PollDue()) Poll();
    HRESULT hr = child->GetFileData(f.Data, props, true, &FClock);
    if (FAILED(hr)) {
      f.Lines.push_back(FileErrorLine(SystemErrorText(static_cast<uint32_t>(hr)), target));
      finishDone();
      continue;
    }
    // A zip entry or gzip name as stored, so that it can be extracted.
    f.Data.FileName = safeName;
    f.Target = target;
    f.Utc = utc;
    f.Thread = std::make_unique<TWinCopyThread>(f.Data, target, nullptr, CopyOptions, true, tpNormal);
    f.Thread->Start();
    finishDone();
  }
  while (!queue.empty()) finishFirst();
}

// ---- command line and start ----

void TDeviceBackup::ReadCommandLine(const std::vector<std::wstring>& Args) {
  for (const auto& arg : Args) {
    if (arg.empty()) continue;
    // An argument without a slash or hyphen in front names the task; if there are several, the
    // last one counts. "phone" becomes "phone.fwj" in TaskDir, and "phone.txt" becomes
    // "phone.txt.fwj".
    if (arg[0] != L'/' && arg[0] != L'-') {
      std::wstring name = ReplacePathPlaceholders(arg);
      if (!IsFullPath(name)) name = TaskDir + name;
      if (!SameText(ExtractFileExt(name), std::wstring(L".") + kTaskExt)) name += std::wstring(L".") + kTaskExt;
      TaskName = name;
      continue;
    }
    const std::wstring option = LowerCase(arg.substr(1));
    if (option.empty()) continue;
    if (TextMatchesOption(option, L"dark"))
      UseDarkMode = true;
    else if (TextMatchesOption(option, L"close"))
      CloseProg = true;
    else if (TextMatchesOption(option, L"force"))
      ForceTask = true;
  }
}

// Lists the devices, loads the task of the command line and, with ForceTask, runs it. True comes
// only after SaveLog was called: when an unattended start could not load its task, or after a run
// with CloseProg.
bool TDeviceBackup::RunStartStep() {
  const std::wstring heading = Unattended() ? ProgramNameVersion(4) : L"";
  LoadDeviceList(heading);
  if (!SettingsError.empty()) Tell(SettingsError);
  if (TaskName.empty()) return false;
  // A copy, since LoadTask sets TaskName and puts it back on failure, and the lines below need the
  // name that was asked for.
  const std::wstring task = TaskName;
  bool loaded = false;
  if (!FileExists(task))
    Tell(SafeFormat(_(L"Backup task \"%s\" not found!"), {task}));
  else
    loaded = LoadTask(task);
  if (!loaded) {
    if (!Unattended()) {
      // A task file that is there but did not load is not the window's.
      if (FileExists(task)) TaskName.clear();
      return false;
    }
    // The log is named after the task asked for, which did not load.
    TaskName = task;
    AddLogLine(L"==> " + _(L"Backup task") + L": " + task);
    ExitCode = kRunFailed;
    SaveLog();
    return true;
  }
  if (!ForceTask) return false;
  AddLogLine(std::wstring(25, L'='));
  StartTime = Now();
  AddLogLine(L"==> " + _(L"Start") + L": " + DateTimeToStr(StartTime) + L" - " + _(L"Backup task") + L": " +
             TaskName);
  BackupDeviceFolders();
  const TDateTime end = Now();
  // A clock set back during the run would give a negative time, which is shown as 0.
  const double elapsed = std::max(0.0, static_cast<double>(end) - static_cast<double>(StartTime));
  // Rounded to whole seconds and split below: 3725 gives 01:02:05.
  const int64_t seconds = std::llround(elapsed * 86400.0);
  AddLogLine(L"==> " + _(L"Backup finished") + L": " + DateTimeToStr(end) + L" (" +
             ZeroPaddedStr(2, seconds / 3600) + L":" + ZeroPaddedStr(2, seconds / 60 % 60) + L":" +
             ZeroPaddedStr(2, seconds % 60) + L")");
  if (!CloseProg) return false;
  SaveLog();
  return true;
}

// ---- desktop shortcut ----

std::wstring TDeviceBackup::ShortcutFileName() const {
  const std::wstring desktop = DesktopDir.empty() ? GetSpecialFolder(CSIDL_DESKTOPDIRECTORY) : DesktopDir;
  // For the task "D:\jobs\phone.fwj" this is "Qv-FwBu-phone.lnk". Tasks with the same file name in
  // different folders share one link, and CreateDesktopShortcut asks before replacing it.
  return AddPathDelimiter(desktop) + L"Qv-FwBu-" + DeleteExtension(ExtractFileName(TaskName)) + L".lnk";
}

bool TDeviceBackup::CreateDesktopShortcut() {
  // The link passes the task file to the program, so a job that has no file name yet cannot have
  // one.
  if (TaskName.empty()) return false;
  const std::wstring base = DeleteExtension(ExtractFileName(TaskName));
  const std::wstring link = ShortcutFileName();
  const std::wstring title = _(L"Backup files from a portable device") + L"\r\n";
  const std::wstring question =
      FileExists(link)
          ? title + SafeFormat(_(L"Replace existing desktop shortcut \"%s\"?"), {DeleteExtension(ExtractFileName(link))})
          : title + SafeFormat(_(L"Create desktop shortcut for \"%s\"?"), {base});
  if (!Reports().Confirm(question)) return false;
  // The quotes keep a task path with blanks together as one argument.
  HRESULT hr = CreateShellLink(link, ProgramFileName(), ProgramPath + L"QvIcons.dll", L"\"" + TaskName + L"\" /f", TaskDir,
                               _(L"Device backup: ") + base, 4, false);
  if (FAILED(hr)) {
    Reports().Error(_(L"Error creating desktop shortcut!") + L"\r\n" + SystemErrorText(static_cast<uint32_t>(hr)));
    return false;
  }
  NotifyShellChange();
  return true;
}
