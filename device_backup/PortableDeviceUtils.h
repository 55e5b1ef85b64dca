// The portable device layer: a manager that lists the connected devices and
// owns the one opened device, the device, its content read once into a flat
// list of objects, and the objects with their properties and data streams.
//
// Objects refer to each other by list index, parents before their children,
// so the list is never reordered. Properties are read when first asked: the
// names, parent id, content type and format of an object together in one
// GetValues, cached; its size and dates together in another, each time they
// are asked (a run reads them once per file). A refresh walks the device
// once; an id the device reports a second time (a device that lists an
// ancestor as a child) is not entered again but recorded in ErrorObjects, so
// no walk over parents or children can run in circles.
//
// The COM classes are made by the installed TPortableDeviceFactory (by
// default CoCreateInstance); tests install the stand-in device. COM must be
// initialised on the thread that uses the layer.
#pragma once
#include "platform/rtl/Win.h"
#include "copyengine/ExtFileUtils.h"
#include "platform/com/ComUtils.h"
#include "platform/com/PortableDevices.h"
#include "platform/rtl/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum TObjectType { otUnknown, otDevice, otRoot, otFolder, otFile };
enum TObjectProperty { opCreationTime, opLastWriteTime, opSize };

enum TContentType {
  ctUnknown, ctFunctionalObject, ctFolder, ctImage, ctDocument, ctContact, ctContactGroup, ctAudio, ctVideo,
  ctTelevision, ctPlayList, ctMixedContentAlbum, ctAudioAlbum, ctImageAlbum, ctVideoAlbum, ctMemo, ctEmail,
  ctAppointment, ctTask, ctProgram, ctGenericFile, ctCalendar, ctGenericMessage, ctNetworkAssociation,
  ctTypeCertificate, ctWirelessProfile, ctMediaCast, ctSection, ctUnspecified
};
inline constexpr int ContentTypeCount = ctUnspecified + 1;

enum TObjectFormat {
  ofUnknown, ofScript, ofExecutable, ofText, ofHtml, ofDigPrintOrder, ofAudioInterchange, ofWave, ofMp3, ofAvi,
  ofMpeg, ofAdvStream, ofExif, ofTiffEp, ofFlashPix, ofBmp, ofCamImg, ofGif, ofJpgInterchange, ofPtCloudData,
  ofPict, ofPng, ofTiff, ofTiffIt, ofJp2, ofJpX, ofWinImg, ofWma, ofWmv, ofWplPlaylist, ofM3uPlaylist,
  ofMplPlaylist, ofAsxPlaylist, ofPlsPlaylist, ofAbstractContactGroup, ofAbstractMediaCast, ofVCalendar,
  ofICalendar, ofAbstractContact, ofVCard2, ofVCard3, ofIcon, ofXml, ofAdvAudioCoding, ofAudible, ofFlac, ofOgg,
  ofMp4, ofM4a, ofMp2, ofMSWord, ofCompiledHtml, ofMSExel, ofMSPowerpoint, ofNetworkAssoc, ofX509Ceritficate,
  ofMSWfc, of3Gp, of3Gpa, ofPropsOnly
};
inline constexpr int ObjectFormatCount = ofPropsOnly + 1;

// The published GUID of each value (ctUnknown: WPD_CONTENT_TYPE_ALL,
// ofUnknown: WPD_OBJECT_FORMAT_UNSPECIFIED).
const GUID& ContentTypeGuid(TContentType Type);
const GUID& ObjectFormatGuid(TObjectFormat Format);
// The file extension given to a format; empty for none.
std::wstring ObjectFormatExtension(TObjectFormat Format);
// "Battery", "External"; empty out of range.
std::wstring PowerSourceText(uint32_t Source);
// "Generic", "Camera", "Media Player", "Phone", "Video",
// "Personal Information Manager", "Audio Recorder"; empty out of range.
std::wstring DeviceTypeText(uint32_t Type);

// Makes the layer's COM objects.
class TPortableDeviceFactory {
 public:
  virtual ~TPortableDeviceFactory() = default;
  // CoCreateInstance, in-process server.
  virtual HRESULT CreateInstance(REFCLSID Clsid, REFIID Iid, void** Object);
};
TPortableDeviceFactory& PortableDeviceFactory();
// Installs a factory (nullptr: CoCreateInstance); returns the previous one.
TPortableDeviceFactory* SetPortableDeviceFactory(TPortableDeviceFactory* Factory);

// The text CheckResult raises: "Error calling: " + Context + " : " + the
// system's text of Result + " (0x%.8x)", or "<Unknown error code>".
std::wstring CheckResultText(HRESULT Result, const std::wstring& Context);
// Raises EOleSysError (code Result, CheckResultText) for a failure code.
void CheckResult(HRESULT Result, const std::wstring& Context);
// Copies blocks of BufSize until a read returns nothing or a call fails;
// the last HRESULT.
HRESULT CopyStream(IStream* Source, IStream* Dest, uint32_t BufSize);
// First: the text up to the first "\" (cut from Path with it); empty for a
// path that is empty, begins with "\" or contains ":".
void CutFirstPathElement(std::wstring& Path, std::wstring& First);

// A device's local time as UTC, by the offset in force at that time; a time
// that occurs twice (the hour the clocks go back) counts as daylight time.
// False for a time that cannot be converted.
bool DeviceTimeToUtc(TDateTime Local, FILETIME& Utc);

// The same conversion with the zone's rules of each year read from the
// system once: a run keeps one, so that its files cost no reading of the
// zone each.
class TDeviceClock {
 public:
  bool ToUtc(TDateTime Local, FILETIME& Utc);

 private:
  std::unordered_map<int, TIME_ZONE_INFORMATION> FYears;
};

// An object's size and its dates, local as the device gives them (now when
// missing).
struct TObjectFileProps {
  TDateTime CreationTime = 0;
  TDateTime LastWriteTime = 0;
  uint64_t Size = 0;
};

// Progress of a refresh: list index and id of each object entered.
using TFindObjects = std::function<void(int Index, const std::wstring& AObjectID)>;

struct TDeviceData {
  std::wstring FriendlyName;
};

// Device ids with their data, in the manager's order.
class TDeviceList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::wstring& DeviceID(int Index) const { return FItems[Index].first; }
  const TDeviceData& Data(int Index) const { return FItems[Index].second; }
  void Add(const std::wstring& ID, TDeviceData Data) { FItems.emplace_back(ID, std::move(Data)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::pair<std::wstring, TDeviceData>> FItems;
};

// Object ids whose enumeration failed, each with its HRESULT.
class TErrorList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::wstring& ObjectID(int Index) const { return FItems[Index].first; }
  HRESULT GetErrorCode(int Index) const { return FItems[Index].second; }
  void AddError(const std::wstring& ObjectId, HRESULT ErrorCode) { FItems.emplace_back(ObjectId, ErrorCode); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::pair<std::wstring, HRESULT>> FItems;
};

class TPortableDeviceContent;
class TPortableDeviceManager;

class TPortableDeviceObject {
 public:
  TPortableDeviceObject(TPortableDeviceContent* AContent, const std::wstring& AObjectID, int AParentIndex,
                        int ALevel);

  HRESULT GetProperty(const PROPERTYKEY& PropertyKey, PROPVARIANT& pv);

  const std::wstring& ObjectID() const { return FObjectID; }
  std::wstring ParentID();
  std::wstring ObjectName();
  std::wstring OriginalName();
  std::wstring DisplayName();
  GUID ContentGuid();
  TContentType ContentType();
  TObjectFormat ObjectFormat();
  std::wstring ObjectExtension();
  TObjectType ObjectType();
  // Display names from the storage down, separated by "\".
  std::wstring Path();
  int Index() const { return FIndex; }
  int ParentIndex() const { return FParentIndex; }
  int Level() const { return FLevel; }
  // Local dates as the device gives them; now when missing.
  TDateTime CreationTime();
  TDateTime LastWriteTime();
  uint64_t Size();
  // Size and both dates in one read.
  TObjectFileProps FileProps();

  int ChildCount() const { return static_cast<int>(FChildObjects.size()); }
  TPortableDeviceObject* GetChild(int Index);
  void AddChild(int AIndex) { FChildObjects.push_back(AIndex); }
  TPortableDeviceObject* GetChildByName(const std::wstring& AName);
  TPortableDeviceObject* GetChildByOriginalName(const std::wstring& AName);

  // AFilename + "." + the format's extension when it has one and AFilename none.
  std::wstring AddNameExtension(const std::wstring& AFilename);
  // Name, size, times (local to UTC, by Clock when given), attributes and,
  // for a file with AGetStream, the default resource's stream and its
  // buffer size.
  HRESULT GetFileData(TFileData& AFileData, bool AGetStream, TDeviceClock* Clock = nullptr);
  // The same with the size and dates read before.
  HRESULT GetFileData(TFileData& AFileData, const TObjectFileProps& Props, bool AGetStream,
                      TDeviceClock* Clock = nullptr);
  HRESULT GetFileStream(TFileStreamData& AStreamData);
  // The default resource into a new file; raises when it cannot be opened.
  HRESULT CopyToFile(const std::wstring& AFilename);
  bool CanWriteProperty(TObjectProperty ObjectProperty);

 private:
  friend class TPortableDeviceContent;
  friend class TPortableDevice;
  std::wstring StringProperty(const PROPERTYKEY& Key);
  TDateTime DateProperty(const PROPERTYKEY& Key);
  // The names, parent id, content type and format in one GetValues, unless
  // read before; a property the device does not give stays empty (type and
  // format: unspecified). A failed read is tried again when next asked.
  void ReadNames();

  std::wstring FObjectID, FParentID, FObjectName, FOriginalName;
  GUID FContentType{}, FObjectFormat{};
  bool FNamesRead = false;
  TPortableDeviceContent* FContent;
  std::vector<int> FChildObjects;
  int FChildCount = -1;
  int FIndex = -1;
  int FParentIndex;
  int FLevel;
};

class TPortableDeviceContent {
 public:
  explicit TPortableDeviceContent(class TPortableDevice* ADevice);
  ~TPortableDeviceContent();
  TPortableDeviceContent(const TPortableDeviceContent&) = delete;
  TPortableDeviceContent& operator=(const TPortableDeviceContent&) = delete;

  // Reads the whole device again; True when every enumeration succeeded.
  bool Refresh(TFindObjects ACallBack = {});

  int ObjectCount() const { return static_cast<int>(FObjectList.size()); }
  TPortableDeviceObject* GetObject(int Index);
  TPortableDeviceObject* GetObjectByID(const std::wstring& AObjectID);
  TPortableDeviceObject* FindNextObject(TObjectType AObjectType, int& AIndex);
  TPortableDeviceObject* DeviceObject();
  int RootCount();
  int FolderCount();
  TPortableDeviceObject* GetRootObject(int Index);
  TPortableDeviceObject* GetObjectByPath(const std::wstring& APath);
  int GetObjectIndexByPath(const std::wstring& APath);
  const TErrorList& ErrorObjects() const { return FErrorObjects; }

  IPortableDeviceContent* pContent() const { return FContentIntf.Get(); }
  IPortableDeviceProperties* Properties();
  // The content's resources, taken once (a failure is tried again next
  // time); nullptr, with Result the failure, when they cannot be had.
  IPortableDeviceResources* Resources(HRESULT* Result = nullptr);
  // A key collection with the one key (reused).
  IPortableDeviceKeyCollection* KeysOf(const PROPERTYKEY& Key);
  // The keys ReadNames and FileProps read, each collection made once.
  IPortableDeviceKeyCollection* NameKeys();
  IPortableDeviceKeyCollection* FileKeys();

 private:
  void Clear();
  bool EnumerateObjects();

  TComPtr<IPortableDeviceContent> FContentIntf;
  TComPtr<IPortableDeviceProperties> FProperties;
  TComPtr<IPortableDeviceResources> FResources;
  TComPtr<IPortableDeviceKeyCollection> FKeys, FNameKeys, FFileKeys;
  class TPortableDevice* FDevice;
  std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
  std::unordered_map<std::wstring, int> FIds;  // upper-cased id -> first index
  TFindObjects FFindCallback;
  TErrorList FErrorObjects;
};

class TPortableDevice {
 public:
  // Opens the device; raises EOleSysError (CheckResult) when it cannot.
  TPortableDevice(TPortableDeviceManager* AManager, const std::wstring& ADeviceID);
  // Closes the device; a failing close is ignored.
  ~TPortableDevice();
  TPortableDevice(const TPortableDevice&) = delete;
  TPortableDevice& operator=(const TPortableDevice&) = delete;

  TPortableDeviceContent* Content() { return FContent.get(); }
  IPortableDevice* pDevice() const { return FDevice.Get(); }
  const std::wstring& DeviceID() const { return FDeviceID; }
  // The manager's texts for the id; raise when they cannot be read.
  std::wstring DeviceName();
  std::wstring Manufacturer();
  std::wstring Description();
  std::wstring Firmware();
  std::wstring Model();
  std::wstring Protocol();
  std::wstring SerialNumber();
  uint32_t PowerSource();
  uint32_t PowerLevel();
  uint32_t DeviceType();
  std::wstring PowerSourceAsString() { return PowerSourceText(PowerSource()); }
  std::wstring DeviceTypeAsString() { return DeviceTypeText(DeviceType()); }

 private:
  std::wstring DeviceString(const PROPERTYKEY& Key);
  uint32_t DeviceNumber(const PROPERTYKEY& Key);

  TComPtr<IPortableDevice> FDevice;
  TComPtr<IPortableDeviceCapabilities> FCapabilities;
  TPortableDeviceManager* FDeviceManager;
  std::unique_ptr<TPortableDeviceContent> FContent;
  std::unique_ptr<TPortableDeviceObject> FDeviceObject;
  std::wstring FDeviceID;
};

class TPortableDeviceManager {
 public:
  // Lists the devices; a service that cannot be reached leaves the list
  // empty (Refresh raises it again).
  TPortableDeviceManager();
  ~TPortableDeviceManager();
  TPortableDeviceManager(const TPortableDeviceManager&) = delete;
  TPortableDeviceManager& operator=(const TPortableDeviceManager&) = delete;

  // Reads the list of devices anew; raises EOleSysError when the service
  // cannot be reached or does not answer.
  void Refresh();
  int DeviceCount() const { return FDeviceList.Count(); }
  const TDeviceList& DeviceList() const { return FDeviceList; }
  TPortableDevice* SelectedDevice() const { return FCurrentDevice.get(); }
  // Each first closes the open device; nullptr when there is no such device.
  TPortableDevice* GetDevice(int Index);
  TPortableDevice* GetDeviceByName(const std::wstring& DeviceName);
  TPortableDevice* GetDeviceByID(const std::wstring& DeviceID);
  // Name 1.0.4, impersonation.
  TComPtr<IPortableDeviceValues> GetClientInformation();
  IPortableDeviceManager* pDeviceManager() const { return FManager.Get(); }

 private:
  friend class TPortableDevice;
  using TTextCall = HRESULT (STDMETHODCALLTYPE IPortableDeviceManager::*)(LPCWSTR, WCHAR*, DWORD*);
  // Length first, then the text; empty for length 0.
  std::wstring ReadText(TTextCall Call, const std::wstring& DeviceID, const std::wstring& Context);

  TComPtr<IPortableDeviceManager> FManager;
  TDeviceList FDeviceList;
  std::unique_ptr<TPortableDevice> FCurrentDevice;
};

// The client name given to devices.
extern const wchar_t PortableDeviceClientName[];
