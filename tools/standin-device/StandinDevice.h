// A stand-in for the Windows Portable Devices service, which Wine lacks: the
// manager, device, content, properties, resources, capabilities and the
// object enumerator, with the value and key collections beside them, over
// devices held in memory.
//
// A device is a TDevice: its names, type, power and firmware, and a flat list
// of objects ("DEVICE" first, then storages, folders and files, each with
// its parent and children by index). Tests build one in code, or load it
// from a folder tree (LoadDeviceFolder): a folder per device, its storages
// below, and "device.ini" for what a folder cannot say (see StandinFolder.cpp).
// Object ids are opaque; object and original names may differ; dates are
// local VT_DATE values as devices give them. Children are handed out in
// batches of the size asked, S_FALSE with the last one, as the real
// enumerator does. A stream gives at most ReadSize bytes per read and may be
// read on any thread.
//
// Injected failures: an unreadable friendly name, manufacturer or description, EnumObjects or Next
// failing for an object, a refused stream, a failing Close.
//
// Every call that matters is recorded (Record()): the client information,
// the keys of each GetValues, the batch sizes asked of Next, the resources
// and access modes of GetStream, the threads that read streams, Close.
//
// The objects are made by CreateInstance for the published class ids. The
// same library is built into a COM server (StandinDevice.dll) that tests
// register in the Wine prefix; without installed devices it serves those
// found below the folder named by the environment variable
// STANDIN_DEVICE_ROOT.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/com/PortableDevices.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace standin {

struct TObject {
  std::wstring Id, ParentId;
  std::optional<std::wstring> Name, OriginalName;  // none: the property is missing
  GUID ContentType = WPD_CONTENT_TYPE_UNSPECIFIED;
  GUID Format = WPD_OBJECT_FORMAT_UNSPECIFIED;
  std::optional<double> Created, Modified;  // local VT_DATE
  uint64_t Size = 0;
  std::string Data;   // the content, unless File names it
  std::wstring File;  // file that holds the content
  std::vector<size_t> Children;
  HRESULT EnumError = S_OK;    // EnumObjects of its children fails
  HRESULT NextError = S_OK;    // Next fails once NextErrorAfter ids were handed out
  size_t NextErrorAfter = 0;
  HRESULT StreamError = S_OK;  // GetStream refuses it
};

class TDevice {
 public:
  TDevice(std::wstring PnpId, std::wstring FriendlyName);

  std::wstring PnpId, FriendlyName, Manufacturer, Description;
  std::wstring Firmware, Model, Protocol, SerialNumber;
  uint32_t Type = 3, PowerSource = 0, PowerLevel = 100;
  bool NameUnreadable = false;
  bool ManufacturerUnreadable = false, DescriptionUnreadable = false;
  HRESULT CloseError = S_OK;
  uint32_t ReadSize = 0;        // most bytes per Read; 0: as many as asked
  uint32_t BufferSize = 65536;  // the optimal buffer size GetStream gives

  // Index 0 is the device object "DEVICE".
  std::vector<TObject> Objects;

  size_t AddStorage(const std::wstring& Name);
  size_t AddFolder(size_t Parent, const std::wstring& Name);
  // Object name without extension, original name Name; content type and
  // format by extension; Modified local.
  size_t AddFile(size_t Parent, const std::wstring& Name, std::string Data, double Modified);
  // Lists Child once more among the children of Parent (a device that
  // reports an ancestor as a child).
  void AddChildLink(size_t Parent, size_t Child) { Objects[Parent].Children.push_back(Child); }
  // Index of the object with that id; npos when none.
  size_t Find(const std::wstring& Id) const;
  // Index by the names of the path below DEVICE ("Internal\DCIM\a.jpg", as
  // named on disk or in code); npos when none.
  size_t FindPath(const std::wstring& Path) const;

  // Lazily filled for a device loaded from a folder.
  void EnsureLoaded();
  std::wstring Folder;  // empty: built in code

 private:
  size_t Add(size_t Parent, TObject Object, const std::wstring& PathName);
  std::unordered_map<std::wstring, size_t> FIds;
  static std::wstring ChildKey(size_t Parent, const std::wstring& Name);
  // Parent index and upper-cased name -> index (the first of that name).
  std::unordered_map<std::wstring, size_t> FChildren;
  bool FLoaded = true;
  std::mutex FLoadLock;
  friend std::shared_ptr<TDevice> LoadDeviceFolder(const std::wstring& Folder);
  friend void LoadTree(TDevice& Device);
};

// Content type and format for a file name's extension (jpg: image, EXIF;
// txt: document, text; mp3, mp4, png, ...; others generic file, unspecified).
void TypesForName(const std::wstring& Name, GUID& ContentType, GUID& Format);

// A device from a folder: its subfolders are the storages. device.ini holds
// [Device] Id, Name, Manufacturer, Description, Type, PowerSource, PowerLevel,
// Firmware, Model, Protocol, SerialNumber, ReadSize, BufferSize,
// UnreadableName, UnreadableManufacturer, UnreadableDescription, CloseFails;
// [Shape] Nest=path|depth (a chain of that many folders "d" below the
// object at path, with the file "deep.txt" in the deepest); [Names] and [OriginalNames] path=name ("-": no
// such property); [Faults] EnumObjects, Next (path or path|count), Stream:
// comma lists of paths; [Links] path=path of an object listed again below it.
// The tree is read when the device is first opened.
std::shared_ptr<TDevice> LoadDeviceFolder(const std::wstring& Folder);
// Every subfolder of Root is a device, in name order.
std::vector<std::shared_ptr<TDevice>> LoadDevices(const std::wstring& Root);

// What the objects were asked.
struct TResourceCall {
  std::wstring ObjectId;
  PROPERTYKEY Key;
  DWORD Mode;
};
struct TRecord {
  // Client information given to Open, by key: strings and numbers as text.
  std::vector<std::pair<PROPERTYKEY, std::wstring>> ClientInfo;
  std::vector<std::wstring> Opened;  // PnP ids
  std::vector<std::vector<PROPERTYKEY>> KeysRead;  // each GetValues call
  std::vector<ULONG> BatchSizes;                   // each Next call
  std::vector<TResourceCall> Resources;
  std::set<DWORD> ReadThreads;
  int Closes = 0;
};

// The devices the manager lists, in order; none installed: those below
// STANDIN_DEVICE_ROOT.
void SetDevices(std::vector<std::shared_ptr<TDevice>> Devices);
std::vector<std::shared_ptr<TDevice>> Devices();

// A copy of the record so far; ClearRecord empties it.
TRecord Record();
void ClearRecord();

// CoCreateInstance of the manager, the device (both class ids), the values
// and the key collection; REGDB_E_CLASSNOTREG for any other class.
HRESULT CreateInstance(REFCLSID Clsid, REFIID Iid, void** Object);

// Text of a client-information value as recorded.
std::wstring ValueText(const PROPVARIANT& Value);

}  // namespace standin
