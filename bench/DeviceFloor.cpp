// The floor for the device run: a plain program that copies every file of
// the first device of the stand-in COM server (bin\standin\StandinDevice.dll
// of the build, serving the devices below STANDIN_DEVICE_ROOT) into a destination folder
// with bare calls over the device interfaces: enumerate, read the name and
// date in one GetValues, open the default resource, write the file under its
// final name, stamp it. It links nothing of ours.
//
// Usage: DeviceFloor.exe <destination> <copies in flight>
// Prints the number of files copied; exit code 0 when all were.
#include "platform/rtl/Win.h"
#include "platform/com/PortableDevices.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
// Set once in wmain, before the first Make, and only read after that.
TGetClassObject GGetClassObject = nullptr;

// Makes an object through the DLL's own class factory, so the class needs no registration. Returns
// null when the factory or the object can't be had; otherwise the caller owns the one reference.
template <class I>
I* Make(REFCLSID Clsid) {
  IClassFactory* factory = nullptr;
  if (FAILED(GGetClassObject(Clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
  I* object = nullptr;
  factory->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(&object));
  factory->Release();
  return object;
}

// One copy to do: the object's ID on the device and the full destination path, whose folder Walk
// has already tried to create.
struct TFile {
  std::wstring Id, Target;
};

// Folders made, files listed, depth first.
void Walk(IPortableDeviceContent* Content, IPortableDeviceProperties* Props, IPortableDeviceKeyCollection* Keys,
          const std::wstring& Id, const std::wstring& Folder, std::vector<TFile>& Files) {
  IEnumPortableDeviceObjectIDs* ids = nullptr;
  if (FAILED(Content->EnumObjects(0, Id.c_str(), nullptr, &ids)) || !ids) return;
  LPWSTR batch[32];
  ULONG fetched = 0;
  HRESULT hr;
  // Next answers S_OK for a full batch and S_FALSE for a short one, so 100 children come as 32,
  // 32, 32 and 4, and the last ends the loop. With exactly 64, a third call fetches nothing and
  // ends it.
  do {
    fetched = 0;
    hr = ids->Next(32, batch, &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      // The ID is copied first so that the enumerator's string can be freed at once, whichever way
      // this pass ends.
      const std::wstring child = batch[i];
      CoTaskMemFree(batch[i]);
      IPortableDeviceValues* values = nullptr;
      if (FAILED(Props->GetValues(child.c_str(), Keys, &values)) || !values) continue;
      LPWSTR name = nullptr;
      // A type that can't be read stays all zero, matches neither container type below, and the
      // object is listed as a file.
      GUID type{};
      values->GetGuidValue(WPD_OBJECT_CONTENT_TYPE, &type);
      // The original file name is preferred, then the object's name, and the ID serves when
      // neither is there.
      if (FAILED(values->GetStringValue(WPD_OBJECT_ORIGINAL_FILE_NAME, &name)))
        values->GetStringValue(WPD_OBJECT_NAME, &name);
      const std::wstring path = Folder + L"\\" + (name ? name : child.c_str());
      CoTaskMemFree(name);
      values->Release();
      // Storages are functional objects and become folders like any other, giving paths such as
      // <destination>\Phone\DCIM\F0. The folder is made before the descent because its children
      // need it.
      if (IsEqualGUID(type, WPD_CONTENT_TYPE_FOLDER) || IsEqualGUID(type, WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT)) {
        CreateDirectoryW(path.c_str(), nullptr);
        Walk(Content, Props, Keys, child, path, Files);
      } else {
        Files.push_back({child, path});
      }
    }
  } while (hr == S_OK && fetched > 0);
  ids->Release();
}

// Runs on several threads at once over the same three interfaces; everything else it uses is local
// to the call.
bool CopyOne(IPortableDeviceContent* Content, IPortableDeviceProperties* Props, IPortableDeviceKeyCollection* Keys,
             const TFile& File) {
  IPortableDeviceValues* values = nullptr;
  // Zero means no date: when any step of reading it fails, the file is still copied and keeps the
  // time of its writing.
  FILETIME stamp{};
  if (SUCCEEDED(Props->GetValues(File.Id.c_str(), Keys, &values)) && values) {
    PROPVARIANT v;
    PropVariantInit(&v);
    // The device's date is local time without a zone, while file times are UTC. In a zone one hour
    // ahead, 45000.5 (noon on 15 March 2023) is stamped as 11:00 UTC.
    SYSTEMTIME local, utc;
    if (SUCCEEDED(values->GetValue(WPD_OBJECT_DATE_MODIFIED, &v)) && v.vt == VT_DATE &&
        VariantTimeToSystemTime(v.date, &local) && TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
      SystemTimeToFileTime(&utc, &stamp);
    PropVariantClear(&v);
    values->Release();
  }
  IPortableDeviceResources* resources = nullptr;
  if (FAILED(Content->Transfer(&resources))) return false;
  IStream* stream = nullptr;
  DWORD size = 0;
  HRESULT hr = resources->GetStream(File.Id.c_str(), WPD_RESOURCE_DEFAULT, STGM_READ, &size, &stream);
  resources->Release();
  if (FAILED(hr)) return false;
  bool ok = false;
  HANDLE out = CreateFileW(File.Target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    // GetStream reports the transfer size it prefers, which becomes the buffer size; 64 KiB stands
    // in when it reports none.
    std::vector<char> buffer(size ? size : 65536);
    ok = true;
    // A read of zero bytes is the end of the stream. With a 64 KiB buffer filled each time, a file
    // of 100 KiB takes reads of 65536, 36864 and 0. A failed read or a short write ends the loop
    // with ok false.
    for (;;) {
      ULONG got = 0;
      if (FAILED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got))) ok = false;
      if (!ok || got == 0) break;
      DWORD written = 0;
      if (!WriteFile(out, buffer.data(), got, &written, nullptr) || written != got) ok = false;
    }
    // Stamped after the last write, since a later write would move the time again.
    if (stamp.dwLowDateTime || stamp.dwHighDateTime) SetFileTime(out, nullptr, nullptr, &stamp);
    CloseHandle(out);
  }
  stream->Release();
  return ok;
}

}  // namespace

// Exit codes tell how far the setup came: 2 arguments, 3 DLL, 4 device list, 5 opening the device,
// 6 its content; then 1 if a listed file was not copied.
int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring dest = argv[1];
  // Text that is no number reads as 0 and is raised to 1, so at least this thread copies.
  const int inFlight = std::max(1, _wtoi(argv[2]));
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dll = self;
  // The path is taken from the program's own folder, not the current one: two levels up, then into
  // standin.
  dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"..\\..\\standin\\StandinDevice.dll";
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) return 3;
  GGetClassObject = reinterpret_cast<TGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  if (!GGetClassObject) return 3;
  // The multithreaded apartment lets the copy threads use these interfaces directly, without
  // marshalling and without initializing COM themselves.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  IPortableDeviceManager* manager = Make<IPortableDeviceManager>(CLSID_PortableDeviceManager);
  // Room for one ID only, so just the first device is asked for.
  DWORD count = 1;
  LPWSTR id = nullptr;
  if (!manager || FAILED(manager->GetDevices(&id, &count)) || count == 0) return 4;
  IPortableDevice* device = Make<IPortableDevice>(CLSID_PortableDeviceFTM);
  IPortableDeviceValues* client = Make<IPortableDeviceValues>(__uuidof(PortableDeviceValues));
  if (!device || !client || FAILED(device->Open(id, client))) return 5;
  CoTaskMemFree(id);
  IPortableDeviceContent* content = nullptr;
  IPortableDeviceProperties* props = nullptr;
  if (FAILED(device->Content(&content)) || FAILED(content->Properties(&props))) return 6;
  // Two key sets keep each request small: Walk asks for type and names, CopyOne for the date
  // alone.
  IPortableDeviceKeyCollection* names = Make<IPortableDeviceKeyCollection>(CLSID_PortableDeviceKeyCollection);
  IPortableDeviceKeyCollection* dates = Make<IPortableDeviceKeyCollection>(CLSID_PortableDeviceKeyCollection);
  names->Add(WPD_OBJECT_CONTENT_TYPE);
  names->Add(WPD_OBJECT_NAME);
  names->Add(WPD_OBJECT_ORIGINAL_FILE_NAME);
  dates->Add(WPD_OBJECT_DATE_MODIFIED);

  std::vector<TFile> files;
  CreateDirectoryW(dest.c_str(), nullptr);
  // The walk ends before any copy starts, so the threads can read the list without a lock.
  Walk(content, props, names, L"DEVICE", dest, files);

  // Each thread claims an index by incrementing next, so no file is copied twice. Every thread
  // overshoots once to find the end: 4 threads over 2000 files leave next at 2004.
  std::atomic<size_t> next{0}, copied{0};
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();)
      if (CopyOne(content, props, dates, files[i])) ++copied;
  };
  std::vector<std::thread> threads;
  // Starts at 1 because this thread is the remaining worker.
  for (int t = 1; t < inFlight; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  std::printf("%zu of %zu files\n", copied.load(), files.size());
  return copied == files.size() ? 0 : 1;
}
