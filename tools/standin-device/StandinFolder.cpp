// Devices read from folders: a folder per device, its subfolders the
// storages, files and folders below them the objects, "device.ini" beside
// the storages for names, device data and injected failures.
#include "platform/rtl/Win.h"
#include "tools/standin-device/StandinDevice.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cwchar>

namespace standin {

namespace {

const wchar_t kIni[] = L"device.ini";

struct TEntry {
  std::wstring Name;
  bool Folder;
  WIN32_FIND_DATAW Data;
};

// A folder that can't be listed gives an empty list, the same as an empty one. Sorting without
// regard to case makes the order of devices and objects independent of the order in which the file
// system reports them.
std::vector<TEntry> ListFolder(const std::wstring& Folder) {
  std::vector<TEntry> list;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Folder + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return list;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    list.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, fd});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(list.begin(), list.end(),
            [](const TEntry& A, const TEntry& B) { return _wcsicmp(A.Name.c_str(), B.Name.c_str()) < 0; });
  return list;
}

// A zero file time means that no time is recorded, and a time that can't be converted is treated
// alike: the object then has no date, and loading goes on.
std::optional<double> LocalDate(const FILETIME& Utc) {
  if (Utc.dwHighDateTime == 0 && Utc.dwLowDateTime == 0) return std::nullopt;
  try {
    return UtcFileTimeToLocalDateTime(Utc);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

std::vector<std::wstring> CommaList(const std::wstring& S) {
  std::vector<std::wstring> items;
  size_t start = 0;
  // The bound is inclusive so that an empty rest after a final comma is still a valid substr
  // start. "a,,b" gives "a" and "b": empty items are dropped, but blanks around an item stay part
  // of it.
  while (start <= S.size()) {
    size_t comma = S.find(L',', start);
    if (comma == std::wstring::npos) comma = S.size();
    std::wstring item = S.substr(start, comma - start);
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

void Walk(TDevice& Device, size_t Parent, const std::wstring& Folder, const std::wstring& RelPath) {
  for (const TEntry& e : ListFolder(Folder)) {
    // Directly below the device only folders count, as storages; loose files there, device.ini
    // among them, are no objects. Deeper down a file called device.ini is an ordinary object.
    if (Parent == 0 && (!e.Folder || _wcsicmp(e.Name.c_str(), kIni) == 0)) continue;
    const std::wstring full = Folder + L"\\" + e.Name;
    size_t index;
    if (Parent == 0) {
      index = Device.AddStorage(e.Name);
    } else if (e.Folder) {
      index = Device.AddFolder(Parent, e.Name);
    } else {
      index = Device.AddFile(Parent, e.Name, {}, 0);
      TObject& o = Device.Objects[index];
      o.File = full;
      // The size comes in two 32-bit halves. The cast must come before the shift, as shifting a
      // 32-bit value by 32 is undefined; a high half of 1 and a low half of 0 give 4294967296.
      o.Size = (static_cast<uint64_t>(e.Data.nFileSizeHigh) << 32) | e.Data.nFileSizeLow;
      o.Modified = LocalDate(e.Data.ftLastWriteTime);
      o.Created = LocalDate(e.Data.ftCreationTime);
      // Without a usable creation time the write time stands in; if that is missing too, both stay
      // empty.
      if (!o.Created) o.Created = o.Modified;
    }
    // The new object's index becomes the Parent of the next level. It must not be 0, or the
    // entries below would be taken for storages.
    if (e.Folder) Walk(Device, index, full, RelPath.empty() ? e.Name : RelPath + L"\\" + e.Name);
  }
}

}  // namespace

void LoadTree(TDevice& Device) {
  Walk(Device, 0, Device.Folder, L"");
  TMemIniFile ini(Device.Folder + L"\\" + kIni);
  TStringList lines;
  // "DEVICE", in any case, names the root object, which has no path of its own here. Other paths
  // go to FindPath, and the callers skip an entry when the result is npos.
  auto find = [&](const std::wstring& Path) {
    return _wcsicmp(Path.c_str(), L"DEVICE") == 0 ? 0 : Device.FindPath(Path);
  };
  auto names = [&](const wchar_t* Section, std::optional<std::wstring> TObject::*Field) {
    lines.Clear();
    ini.ReadSectionValues(Section, lines);
    for (int i = 0; i < lines.Count(); ++i) {
      size_t index = find(lines.Names(i));
      if (index == std::wstring::npos) continue;
      std::wstring value = lines.ValueFromIndex(i);
      // A lone "-" removes the name altogether, which differs from setting some other text.
      Device.Objects[index].*Field = value == L"-" ? std::nullopt : std::optional<std::wstring>(value);
    }
  };
  names(L"Names", &TObject::Name);
  names(L"OriginalNames", &TObject::OriginalName);
  const HRESULT failure = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  for (const auto& path : CommaList(ini.ReadString(L"Faults", L"EnumObjects", L""))) {
    size_t index = find(path);
    if (index != std::wstring::npos) Device.Objects[index].EnumError = failure;
  }
  for (const auto& item : CommaList(ini.ReadString(L"Faults", L"Next", L""))) {
    // An item is "path" or "path|count": "Card|3" sets NextErrorAfter to 3, plain "Card" sets it
    // to 0. What follows the bar must begin with a number, since std::stoul throws otherwise.
    size_t bar = item.find(L'|');
    size_t index = find(item.substr(0, bar));
    if (index == std::wstring::npos) continue;
    Device.Objects[index].NextError = failure;
    Device.Objects[index].NextErrorAfter = bar == std::wstring::npos ? 0 : std::stoul(item.substr(bar + 1));
  }
  for (const auto& path : CommaList(ini.ReadString(L"Faults", L"Stream", L""))) {
    size_t index = find(path);
    if (index != std::wstring::npos) Device.Objects[index].StreamError = E_ACCESSDENIED;
  }
  const std::wstring nest = ini.ReadString(L"Shape", L"Nest", L"");
  // "Card|2" creates Card\d\d\deep.txt, each new folder serving as parent of the next. A count of
  // 0, or text that is no number, puts the file straight into the named parent. This allows depths
  // that would be awkward to create on disk.
  if (const size_t bar = nest.find(L'|'); bar != std::wstring::npos) {
    size_t parent = find(nest.substr(0, bar));
    if (parent != std::wstring::npos) {
      for (long depth = std::wcstol(nest.c_str() + bar + 1, nullptr, 10); depth > 0; --depth)
        parent = Device.AddFolder(parent, L"d");
      Device.AddFile(parent, L"deep.txt", "deep", 45000.0);
    }
  }
  lines.Clear();
  ini.ReadSectionValues(L"Links", lines);
  for (int i = 0; i < lines.Count(); ++i) {
    // Each line reads parent=child, and both ends must resolve. Links are made last, after the
    // nested folders have been added.
    size_t parent = find(lines.Names(i)), child = find(lines.ValueFromIndex(i));
    if (parent != std::wstring::npos && child != std::wstring::npos) Device.AddChildLink(parent, child);
  }
}

// The lock is held for the whole load, so a second thread waits until the tree is complete.
// std::mutex is not recursive: nothing that LoadTree calls may come back here.
void TDevice::EnsureLoaded() {
  std::lock_guard<std::mutex> lock(FLoadLock);
  if (FLoaded) return;
  LoadTree(*this);
  FLoaded = true;
}

std::shared_ptr<TDevice> LoadDeviceFolder(const std::wstring& Folder) {
  TMemIniFile ini(Folder + L"\\" + kIni);
  // Takes the last part of the path; without a backslash find_last_of gives npos, and adding 1
  // wraps to 0, so the whole string is used. The folder must not end in a backslash, or the base
  // is empty.
  const std::wstring base = Folder.substr(Folder.find_last_of(L'\\') + 1);
  // The folder's name goes into the default id, so sibling folders without an Id of their own
  // still get different ids.
  auto device = std::make_shared<TDevice>(
      ini.ReadString(L"Device", L"Id", L"\\\\?\\standin#" + base + L"#{6ac27878-a6fa-4155-ba85-f98f491d4f33}"),
      ini.ReadString(L"Device", L"Name", base));
  TDevice& d = *device;
  d.Objects[0].Name = d.FriendlyName;
  d.Manufacturer = ini.ReadString(L"Device", L"Manufacturer", L"");
  d.Description = ini.ReadString(L"Device", L"Description", L"");
  d.Firmware = ini.ReadString(L"Device", L"Firmware", L"");
  d.Model = ini.ReadString(L"Device", L"Model", L"");
  d.Protocol = ini.ReadString(L"Device", L"Protocol", L"");
  d.SerialNumber = ini.ReadString(L"Device", L"SerialNumber", L"");
  d.Type = static_cast<uint32_t>(ini.ReadInteger(L"Device", L"Type", 3));
  d.PowerSource = static_cast<uint32_t>(ini.ReadInteger(L"Device", L"PowerSource", 0));
  d.PowerLevel = static_cast<uint32_t>(ini.ReadInteger(L"Device", L"PowerLevel", 100));
  d.ReadSize = static_cast<uint32_t>(ini.ReadInteger(L"Device", L"ReadSize", 0));
  d.BufferSize = static_cast<uint32_t>(ini.ReadInteger(L"Device", L"BufferSize", 65536));
  d.NameUnreadable = ini.ReadBool(L"Device", L"UnreadableName", false);
  d.ManufacturerUnreadable = ini.ReadBool(L"Device", L"UnreadableManufacturer", false);
  d.DescriptionUnreadable = ini.ReadBool(L"Device", L"UnreadableDescription", false);
  if (ini.ReadBool(L"Device", L"CloseFails", false)) d.CloseError = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  d.Folder = Folder;
  // Leaves the tree to the first EnsureLoaded, which needs Folder set by then.
  d.FLoaded = false;
  return device;
}

std::vector<std::shared_ptr<TDevice>> LoadDevices(const std::wstring& Root) {
  std::vector<std::shared_ptr<TDevice>> list;
  // Files beside the device folders are skipped, and a root that can't be listed gives no devices.
  for (const TEntry& e : ListFolder(Root))
    if (e.Folder) list.push_back(LoadDeviceFolder(Root + L"\\" + e.Name));
  return list;
}

}  // namespace standin
