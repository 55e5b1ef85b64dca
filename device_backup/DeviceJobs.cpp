/*
 * Stores a device backup job in two kinds of INI file: task files, which add the device, the
 * destination and the folder list, and the settings file, which adds the window place and the
 * destination history. Both go through ReadJobValues and WriteJobValues, so a setting added to one
 * of that pair needs its counterpart in the other. Reading starts from the values the caller
 * passes in, and most keys missing from the file leave them as they are. On an unreadable file
 * ReadTaskFile lets the exception out, while ReadDeviceSettings returns its message as text.
 */
#include "platform/rtl/Win.h"
#include "device_backup/DeviceJobs.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/HistoryLists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

const wchar_t kConfig[] = L"Config";
const wchar_t kFileFilter[] = L"FileFilter";
const wchar_t kTimeSlot[] = L"TimeSlot";
const wchar_t kDirectories[] = L"Directories";
const wchar_t kDestination[] = L"Destination";
// Stands for a list emptied on purpose, since ReadJobValues takes an empty string for a missing
// key and keeps the current types.
const wchar_t kEmptyList[] = L"#";
constexpr int kHistoryCount = 15;

std::wstring DirKey(int Index) { return L"Dir" + ZeroPaddedStr(2, Index); }

// One more than the highest folder key ("Dir" and a number) in the file:
// a stored count beyond it names nothing to read.
int FolderKeysEnd(const TCustomIniFile& Ini) {
  TStringList keys;
  Ini.ReadSection(kDirectories, keys);
  int end = 0;
  for (int i = 0; i < keys.Count(); ++i) {
    const std::wstring& key = keys[i];
    // At most five digits may follow "Dir", so n stays below 100000 and cannot overflow.
    if (key.size() < 4 || key.size() > 8 || !AnsiSameText(key.substr(0, 3), L"Dir")) continue;
    int n = 0;
    // A character that is no digit makes n -1, which ends the loop and drops the key.
    for (size_t k = 3; k < key.size() && n >= 0; ++k)
      n = key[k] >= L'0' && key[k] <= L'9' ? n * 10 + (key[k] - L'0') : -1;
    // Gaps and order do not matter: Dir00 and Dir07 alone give 8.
    if (n >= 0 && n < MaxTaskFolders) end = std::max(end, n + 1);
  }
  return end;
}

// Raises EReadError when the file was there but gave nothing.
void CheckReadable(const TUnicodeIniFile& Ini) {
  if (Ini.Unreadable()) throw EReadError(UnreadableMessage(Ini), ERROR_INVALID_DATA);
}

}  // namespace

TTimePeriod DefaultTimePeriod(TDateTime Today) {
  TTimePeriod p;
  // The cast cuts off the time of day, so 45000.75 becomes 45000, and Dat1 is then the same day
  // twelve months earlier.
  p.Dat2 = static_cast<double>(static_cast<int64_t>(Today));
  p.Dat1 = IncMonth(p.Dat2, -12);
  return p;
}

TDeviceJob DefaultDeviceJob(TDateTime Today) {
  TDeviceJob job;
  job.NoCompTypes = ParseNoCompTypes(BuiltinNoCompress);
  job.TimePeriod = DefaultTimePeriod(Today);
  return job;
}

std::vector<std::wstring> ParseNoCompTypes(const std::wstring& Text) {
  std::vector<std::wstring> list;
  size_t start = 0;
  // With "<=" an empty text still takes one pass, whose blank item is dropped; start then lies
  // past the end and the loop stops.
  while (start <= Text.size()) {
    size_t comma = Text.find(L',', start);
    if (comma == std::wstring::npos) comma = Text.size();
    std::wstring item = Trim(Text.substr(start, comma - start));
    if (!item.empty()) list.push_back(item);
    start = comma + 1;
  }
  // Sorting has to come first, because std::unique removes only neighbours. "zip, JPG,,jpg" ends
  // as two entries, one spelling of jpg and zip.
  std::sort(list.begin(), list.end(),
            [](const std::wstring& A, const std::wstring& B) { return AnsiCompareText(A, B) < 0; });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const std::wstring& A, const std::wstring& B) { return AnsiSameText(A, B); }),
             list.end());
  return list;
}

std::wstring NoCompTypesText(const std::vector<std::wstring>& Types) {
  if (Types.empty()) return kEmptyList;
  std::wstring s;
  for (const auto& t : Types) s += (s.empty() ? L"" : L",") + t;
  return s;
}

// Ignores case but nothing else, so Extension must be written the way the list entries are, with
// or without the dot.
bool IsNoCompType(const TDeviceJob& Job, const std::wstring& Extension) {
  return std::any_of(Job.NoCompTypes.begin(), Job.NoCompTypes.end(),
                     [&](const std::wstring& T) { return AnsiSameText(T, Extension); });
}

void ReadJobValues(const TCustomIniFile& Ini, TDeviceJob& Job) {
  Job.Overwrite = Ini.ReadInteger(kConfig, L"Overwrite", Job.Overwrite);
  // A number outside the enumeration's range falls back to orWhenOlder, not to the value Job came
  // with.
  if (Job.Overwrite < orWhenOlder || Job.Overwrite > orNone) Job.Overwrite = orWhenOlder;
  Job.ArchBit = Ini.ReadBool(kConfig, L"ArchBit", Job.ArchBit);
  Job.Compress = Ini.ReadBool(kConfig, L"Compress", Job.Compress);
  // Can be true only together with Compress, and a missing key means false whatever Job held
  // before.
  Job.CompressAsZip = Job.Compress && Ini.ReadBool(kConfig, L"CompressAsZip", false);
  const std::wstring types = Ini.ReadString(kConfig, L"NoCompTypes", L"");
  if (types == kEmptyList)
    Job.NoCompTypes.clear();
  else if (!types.empty())
    Job.NoCompTypes = ParseNoCompTypes(types);

  // The filter is tried out on a local object first. If SetFilter rejects the text, Job keeps its
  // previous filter text, mode and regular flag together, never a mix of old and new.
  TTextFilter filter(true, true);
  filter.SetRegular(Ini.ReadBool(kFileFilter, L"Regular", Job.FilterRegular));
  const int mode = Ini.ReadInteger(kFileFilter, L"FilterMode", Job.FilterMode);
  filter.SetMode(mode == fmInclude ? fmInclude : mode == fmExclude ? fmExclude : fmOff);
  std::wstring text = Ini.ReadString(kFileFilter, L"Filter", filter.MatchAll());
  if (text == L"*.*") text = filter.MatchAll();
  bool valid = true;
  try {
    filter.SetFilter(text);
  } catch (const EFilterError&) {
    valid = false;
  }
  if (valid) {
    Job.FilterRegular = filter.Regular();
    Job.FilterMode = filter.Mode();
    Job.Filter = text;
    // A plain "*" matches every name, so the filter is switched off whatever mode was stored.
    if (!Job.FilterRegular && text == L"*") Job.FilterMode = fmOff;
  }

  TTimePeriod& p = Job.TimePeriod;
  p.Days = Ini.ReadInteger(kTimeSlot, L"Days", p.Days);
  const int timeMode = Ini.ReadInteger(kTimeSlot, L"TimeMode", p.Mode);
  p.Mode = timeMode < tmAll || timeMode > tmPrevDays ? tmAll : static_cast<TTimeMode>(timeMode);
  // An empty or missing time or date keeps the current value. One that does not parse also keeps
  // it but clears ok, and the mode then becomes tmAll, so that no selection rests on a leftover
  // date.
  bool ok = true;
  auto read = [&](const wchar_t* Key, TDateTime& Value, bool IsTime) {
    const std::wstring s = Ini.ReadString(kTimeSlot, Key, L"");
    if (s.empty()) return;
    TDateTime v = 0;
    if (IsTime ? TryStrToTime(s, v) : TryStrToDate(s, v))
      Value = v;
    else
      ok = false;
  };
  read(L"DayTime", p.DayTime, true);
  read(L"DateFrom", p.Dat1, false);
  read(L"DateTo", p.Dat2, false);
  if (!ok) p.Mode = tmAll;
}

// Leaves out DeviceName, Destination and Folders, which only WriteTaskFile stores; the settings
// file therefore never carries them.
void WriteJobValues(TCustomIniFile& Ini, const TDeviceJob& Job) {
  Ini.WriteInteger(kConfig, L"Overwrite", Job.Overwrite);
  Ini.WriteBool(kConfig, L"ArchBit", Job.ArchBit);
  Ini.WriteBool(kConfig, L"Compress", Job.Compress);
  Ini.WriteBool(kConfig, L"CompressAsZip", ZipCompress(Job));
  Ini.WriteString(kConfig, L"NoCompTypes", NoCompTypesText(Job.NoCompTypes));
  Ini.WriteBool(kFileFilter, L"Regular", Job.FilterRegular);
  Ini.WriteInteger(kFileFilter, L"FilterMode", Job.FilterMode);
  Ini.WriteString(kFileFilter, L"Filter", Job.Filter);
  const TTimePeriod& p = Job.TimePeriod;
  Ini.WriteInteger(kTimeSlot, L"TimeMode", p.Mode);
  Ini.WriteInteger(kTimeSlot, L"Days", p.Days);
  // Time and dates are stored as text that TryStrToTime and TryStrToDate in ReadJobValues must be
  // able to parse again.
  Ini.WriteString(kTimeSlot, L"DayTime", TimeToStr(p.DayTime));
  Ini.WriteString(kTimeSlot, L"DateFrom", DateToStr(p.Dat1));
  Ini.WriteString(kTimeSlot, L"DateTo", DateToStr(p.Dat2));
}

void WriteTaskFile(const std::wstring& FileName, const TDeviceJob& Job, const std::wstring& ProgramName,
                   const std::wstring& Version) {
  auto ini = TUnicodeIniFile::CreateForWrite(FileName, true);
  ini.WriteProgramInfo(L"Program", ProgramName);
  ini.WriteProgramInfo(L"Version", Version);
  ini.WriteString(kConfig, L"DeviceName", Job.DeviceName);
  ini.WriteString(kConfig, L"Destination", Job.Destination);
  WriteJobValues(ini, Job);
  ini.WriteInteger(kConfig, L"DirCount", static_cast<int>(Job.Folders.size()));
  // Keys are numbered from 0 without gaps, as ReadTaskFile expects when it counts up to DirCount.
  for (size_t i = 0; i < Job.Folders.size(); ++i)
    ini.WriteString(kDirectories, DirKey(static_cast<int>(i)), Job.Folders[i]);
  ini.UpdateFile();
}

void ReadTaskFile(const std::wstring& FileName, TDeviceJob& Job) {
  auto ini = TUnicodeIniFile::CreateForRead(FileName);
  CheckReadable(ini);
  // All reading goes into a copy that replaces Job only at the end, so an exception on the way
  // leaves the caller's job unchanged.
  TDeviceJob job = Job;
  job.DeviceName = ini.ReadString(kConfig, L"DeviceName", L"");
  job.Destination = ini.ReadString(kConfig, L"Destination", L"");
  ReadJobValues(ini, job);
  job.Folders.clear();
  // The smaller number wins: a DirCount of 5000 with only Dir00 to Dir02 present gives three
  // reads, and a negative one gives none.
  const int count = std::min(ini.ReadInteger(kConfig, L"DirCount", 0), FolderKeysEnd(ini));
  for (int i = 0; i < count; ++i) {
    std::wstring path = ini.ReadString(kDirectories, DirKey(i), L"");
    // Empty entries are skipped, so a folder's position in the list can be lower than its key
    // number.
    if (!path.empty()) job.Folders.push_back(path);
  }
  Job = std::move(job);
}

std::wstring ReadDeviceSettings(const std::wstring& FileName, TDeviceSettings& Settings) {
  // A missing file is no error: Settings stays as passed in and the result is empty, as after a
  // successful read.
  if (!FileExists(FileName)) return L"";
  try {
    auto ini = TUnicodeIniFile::CreateForRead(FileName);
    // Has to run before the reads below, so that an unreadable file changes nothing in Settings.
    CheckReadable(ini);
    ReadWindowPlace(ini, kConfig, Settings.Place);
    ReadJobValues(ini, Settings.Job);
    TStringList history;
    // The list goes in with the current entries, and whatever ReadHistoryList leaves in it
    // replaces DestHistory.
    for (const auto& s : Settings.DestHistory) history.Add(s);
    ReadHistoryList(ini, kDestination, L"", false, kHistoryCount, history);
    Settings.DestHistory.clear();
    for (int i = 0; i < history.Count(); ++i) Settings.DestHistory.push_back(history[i]);
  } catch (const Exception& e) {
    return e.Message;
  }
  return L"";
}

void WriteDeviceSettings(const std::wstring& FileName, const TDeviceSettings& Settings,
                         const std::wstring& ProgramName, const std::wstring& Version) {
  auto ini = TUnicodeIniFile::CreateForWrite(FileName);
  ini.WriteProgramInfo(L"Program", ProgramName);
  ini.WriteProgramInfo(L"Version", Version);
  WriteWindowPlace(ini, kConfig, Settings.Place);
  WriteJobValues(ini, Settings.Job);
  TStringList history;
  for (const auto& s : Settings.DestHistory) history.Add(s);
  // Uses the same section and kHistoryCount as the read in ReadDeviceSettings; change them in both
  // places.
  WriteHistoryList(ini, kDestination, L"", false, kHistoryCount, history, true);
  ini.UpdateFile();
}
