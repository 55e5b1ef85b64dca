/*
 * Wraps the Windows Portable Devices COM interfaces in objects for a manager, an open device, its
 * content and the objects on it. The manager lists the device ids and holds one open device at a
 * time. The device owns a content, whose Refresh walks the object tree into one flat list. Objects
 * refer to parents and children by index in that list and read their properties on demand through
 * interfaces and key collections the content shares. Refresh must run before lookups by id, path
 * or type, and it invalidates object pointers handed out earlier.
 */
#include "platform/rtl/Win.h"
#include "device_backup/PortableDeviceUtils.h"
#include "copyengine/FileUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/TextMarkers.h"
#include "platform/rtl/Services.h"
#include "platform/rtl/SysUtils.h"

#include <shlwapi.h>

#include <vector>

// GetClientInformation passes this name to the device when it is opened.
const wchar_t PortableDeviceClientName[] = L"Ferrowen device backup";

namespace {

// The COM objects made here come from this holder's factory, so SetPortableDeviceFactory can
// redirect their creation.
TService<TPortableDeviceFactory> GFactory;

// Indexed by TContentType, so the order must follow that enum. An entry missing at the end would
// be a null pointer, which ContentType() dereferences in its search.
const GUID* const kContentTypes[ContentTypeCount] = {
    &WPD_CONTENT_TYPE_ALL,           &WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT, &WPD_CONTENT_TYPE_FOLDER,
    &WPD_CONTENT_TYPE_IMAGE,         &WPD_CONTENT_TYPE_DOCUMENT,          &WPD_CONTENT_TYPE_CONTACT,
    &WPD_CONTENT_TYPE_CONTACT_GROUP, &WPD_CONTENT_TYPE_AUDIO,             &WPD_CONTENT_TYPE_VIDEO,
    &WPD_CONTENT_TYPE_TELEVISION,    &WPD_CONTENT_TYPE_PLAYLIST,          &WPD_CONTENT_TYPE_MIXED_CONTENT_ALBUM,
    &WPD_CONTENT_TYPE_AUDIO_ALBUM,   &WPD_CONTENT_TYPE_IMAGE_ALBUM,       &WPD_CONTENT_TYPE_VIDEO_ALBUM,
    &WPD_CONTENT_TYPE_MEMO,          &WPD_CONTENT_TYPE_EMAIL,             &WPD_CONTENT_TYPE_APPOINTMENT,
    &WPD_CONTENT_TYPE_TASK,          &WPD_CONTENT_TYPE_PROGRAM,           &WPD_CONTENT_TYPE_GENERIC_FILE,
    &WPD_CONTENT_TYPE_CALENDAR,      &WPD_CONTENT_TYPE_GENERIC_MESSAGE,   &WPD_CONTENT_TYPE_NETWORK_ASSOCIATION,
    &WPD_CONTENT_TYPE_CERTIFICATE,   &WPD_CONTENT_TYPE_WIRELESS_PROFILE,  &WPD_CONTENT_TYPE_MEDIA_CAST,
    &WPD_CONTENT_TYPE_SECTION,       &WPD_CONTENT_TYPE_UNSPECIFIED};

// An object format and the extension that goes with it, without dot; empty where no extension is
// to be added.
struct TFormat {
  const GUID* Guid;
  const wchar_t* Extension;
};
// Indexed by TObjectFormat, in the order of that enum. Extensions repeat (SCRIPT and TEXT both
// give txt), so an extension does not lead back to a single format.
const TFormat kFormats[ObjectFormatCount] = {
    {&WPD_OBJECT_FORMAT_UNSPECIFIED, L""},
    {&WPD_OBJECT_FORMAT_SCRIPT, L"txt"},
    {&WPD_OBJECT_FORMAT_EXECUTABLE, L""},
    {&WPD_OBJECT_FORMAT_TEXT, L"txt"},
    {&WPD_OBJECT_FORMAT_HTML, L"html"},
    {&WPD_OBJECT_FORMAT_DPOF, L"dpof"},
    {&WPD_OBJECT_FORMAT_AIFF, L"aiff"},
    {&WPD_OBJECT_FORMAT_WAVE, L"wav"},
    {&WPD_OBJECT_FORMAT_MP3, L"mp3"},
    {&WPD_OBJECT_FORMAT_AVI, L"avi"},
    {&WPD_OBJECT_FORMAT_MPEG, L"mpeg"},
    {&WPD_OBJECT_FORMAT_ASF, L"asf"},
    {&WPD_OBJECT_FORMAT_EXIF, L"jpg"},
    {&WPD_OBJECT_FORMAT_TIFFEP, L"tiffep"},
    {&WPD_OBJECT_FORMAT_FLASHPIX, L"flashpix"},
    {&WPD_OBJECT_FORMAT_BMP, L"bmp"},
    {&WPD_OBJECT_FORMAT_CIFF, L"ciff"},
    {&WPD_OBJECT_FORMAT_GIF, L"gif"},
    {&WPD_OBJECT_FORMAT_JFIF, L"jfif"},
    {&WPD_OBJECT_FORMAT_PCD, L"pcd"},
    {&WPD_OBJECT_FORMAT_PICT, L"pict"},
    {&WPD_OBJECT_FORMAT_PNG, L"png"},
    {&WPD_OBJECT_FORMAT_TIFF, L"tiff"},
    {&WPD_OBJECT_FORMAT_TIFFIT, L"tiffit"},
    {&WPD_OBJECT_FORMAT_JP2, L"jp2"},
    {&WPD_OBJECT_FORMAT_JPX, L"jpx"},
    {&WPD_OBJECT_FORMAT_WINDOWSIMAGEFORMAT, L"wim"},
    {&WPD_OBJECT_FORMAT_WMA, L"wma"},
    {&WPD_OBJECT_FORMAT_WMV, L"wmv"},
    {&WPD_OBJECT_FORMAT_WPLPLAYLIST, L"wpl"},
    {&WPD_OBJECT_FORMAT_M3UPLAYLIST, L"m3u"},
    {&WPD_OBJECT_FORMAT_MPLPLAYLIST, L"mpl"},
    {&WPD_OBJECT_FORMAT_ASXPLAYLIST, L"asx"},
    {&WPD_OBJECT_FORMAT_PLSPLAYLIST, L"pls"},
    {&WPD_OBJECT_FORMAT_ABSTRACT_CONTACT_GROUP, L""},
    {&WPD_OBJECT_FORMAT_ABSTRACT_MEDIA_CAST, L""},
    {&WPD_OBJECT_FORMAT_VCALENDAR1, L"vcs"},
    {&WPD_OBJECT_FORMAT_ICALENDAR, L"ics"},
    {&WPD_OBJECT_FORMAT_ABSTRACT_CONTACT, L""},
    {&WPD_OBJECT_FORMAT_VCARD2, L"vcf"},
    {&WPD_OBJECT_FORMAT_VCARD3, L"vcf"},
    {&WPD_OBJECT_FORMAT_ICON, L"ico"},
    {&WPD_OBJECT_FORMAT_XML, L"xml"},
    {&WPD_OBJECT_FORMAT_AAC, L"aac"},
    {&WPD_OBJECT_FORMAT_AUDIBLE, L"aax"},
    {&WPD_OBJECT_FORMAT_FLAC, L"flac"},
    {&WPD_OBJECT_FORMAT_OGG, L"ogg"},
    {&WPD_OBJECT_FORMAT_MP4, L"mp4"},
    {&WPD_OBJECT_FORMAT_M4A, L"m4a"},
    {&WPD_OBJECT_FORMAT_MP2, L"mp2"},
    {&WPD_OBJECT_FORMAT_MICROSOFT_WORD, L"doc"},
    {&WPD_OBJECT_FORMAT_MHT_COMPILED_HTML, L"chm"},
    {&WPD_OBJECT_FORMAT_MICROSOFT_EXCEL, L"xls"},
    {&WPD_OBJECT_FORMAT_MICROSOFT_POWERPOINT, L"pps"},
    {&WPD_OBJECT_FORMAT_NETWORK_ASSOCIATION, L""},
    {&WPD_OBJECT_FORMAT_X509V3CERTIFICATE, L"x509"},
    {&WPD_OBJECT_FORMAT_MICROSOFT_WFC, L"wfc"},
    {&WPD_OBJECT_FORMAT_3GP, L"3gp"},
    {&WPD_OBJECT_FORMAT_3GPA, L"gpa"},
    {&WPD_OBJECT_FORMAT_PROPERTIES_ONLY, L""},
};

// The number a device reports is the index here. N_ only marks the texts for translation; _()
// translates them when they are looked up.
const wchar_t* const kPowerSources[] = {N_(L"Battery"), N_(L"External")};
const wchar_t* const kDeviceTypes[] = {N_(L"Generic"), N_(L"Camera"), N_(L"Media Player"), N_(L"Phone"),
                                       N_(L"Video"), N_(L"Personal Information Manager"),
                                       N_(L"Audio Recorder")};

// The fixed id of a device's top object: the enumeration starts with it, and Path() ends before
// it.
const wchar_t kDeviceObjectID[] = L"DEVICE";

// The key form for FIds. Listing and lookup must both use it, otherwise ids that differ only in
// case would be taken for different objects.
std::wstring UpperId(const std::wstring& Id) { return AnsiUpperCase(Id); }

// Owns a PROPVARIANT.
struct TPropVariant {
  PROPVARIANT V;
  // Initialised to empty, so that the clearing in the destructor is valid even when no value was
  // read.
  TPropVariant() { PropVariantInit(&V); }
  // Frees a string or GUID held by the variant, so readers have to copy the value before the
  // variant goes out of scope.
  ~TPropVariant() { PropVariantClear(&V); }
  TPropVariant(const TPropVariant&) = delete;
  TPropVariant& operator=(const TPropVariant&) = delete;
};

template <class I>
TComPtr<I> Create(REFCLSID Clsid, const std::wstring& Context) {
  // Goes through the replaceable factory; a failure raises EOleSysError with Context in its
  // message.
  TComPtr<I> p;
  CheckResult(PortableDeviceFactory().CreateInstance(Clsid, __uuidof(I), reinterpret_cast<void**>(p.Put())),
              Context);
  return p;
}

// A device reporting a larger id count on the second call must not overrun.
std::vector<std::wstring> TakeIds(std::vector<LPWSTR>& Ids, DWORD Count) {
  std::vector<std::wstring> list;
  // Bounded by both numbers: with 3 slots and a Count of 5, 3 ids are taken.
  for (DWORD i = 0; i < Count && i < Ids.size(); ++i) {
    // A null id becomes an empty string, so the positions in the result match those in the array.
    list.emplace_back(Ids[i] ? Ids[i] : L"");
    // The strings were allocated for the caller, who must free them. The array keeps the stale
    // pointers, so it must be cleared before it is used again.
    CoTaskMemFree(Ids[i]);
  }
  return list;
}

}  // namespace

// ---- tables ----

const GUID& ContentTypeGuid(TContentType Type) { return *kContentTypes[Type]; }
// These lookups do no range check; the argument is used directly as the table index.
const GUID& ObjectFormatGuid(TObjectFormat Format) { return *kFormats[Format].Guid; }
std::wstring ObjectFormatExtension(TObjectFormat Format) { return kFormats[Format].Extension; }

std::wstring PowerSourceText(uint32_t Source) {
  // The number comes from the device and may be outside the table: 0 and 1 have a text, 2 gives an
  // empty one.
  return Source < std::size(kPowerSources) ? _(kPowerSources[Source]) : L"";
}

// As with the power source, a number without a name gives an empty text; here 0 to 6 are named.
std::wstring DeviceTypeText(uint32_t Type) { return Type < std::size(kDeviceTypes) ? _(kDeviceTypes[Type]) : L""; }

// ---- factory ----

HRESULT TPortableDeviceFactory::CreateInstance(REFCLSID Clsid, REFIID Iid, void** Object) {
  return CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, Iid, Object);
}

TPortableDeviceFactory& PortableDeviceFactory() { return GFactory.Get(); }
TPortableDeviceFactory* SetPortableDeviceFactory(TPortableDeviceFactory* Factory) { return GFactory.Set(Factory); }

// ---- supporting routines ----

std::wstring CheckResultText(HRESULT Result, const std::wstring& Context) {
  std::wstring text = SystemMessage(static_cast<uint32_t>(Result));
  // A known code is followed by its number, for example (0x80070005) for E_ACCESSDENIED. An
  // unknown one gets the fixed text alone.
  text = text.empty() ? std::wstring(L"<Unknown error code>")
                      : text + Format(L" (0x%.8x)", {static_cast<unsigned>(Result)});
  return L"Error calling: " + Context + L" : " + text;
}

void CheckResult(HRESULT Result, const std::wstring& Context) {
  // Only failures raise. Success codes such as S_FALSE pass, so code that must tell them from S_OK
  // has to look at the result itself.
  if (FAILED(Result)) throw EOleSysError(CheckResultText(Result, Context), Result);
}

// Copies from the current position of Source until a read gives nothing. Dest is not committed
// here; CopyToFile does that after a successful copy.
HRESULT CopyStream(IStream* Source, IStream* Dest, uint32_t BufSize) {
  // With no size given, 64 KB is used. A buffer of 0 bytes would read nothing and look like the
  // end of the stream.
  if (BufSize == 0) BufSize = 0x10000;
  std::vector<uint8_t> buffer(BufSize);
  HRESULT hr = S_OK;
  for (;;) {
    ULONG got = 0;
    hr = Source->Read(buffer.data(), BufSize, &got);
    // The end is recognised by got == 0, since a short read alone does not mean the end. The last
    // read may return S_FALSE, which then becomes the result, so callers must test with FAILED and
    // not compare with S_OK.
    if (FAILED(hr) || got == 0) break;
    ULONG written = 0;
    hr = Dest->Write(buffer.data(), got, &written);
    if (FAILED(hr)) break;
    // A write may succeed and still take fewer bytes than given. Going on would leave a gap in the
    // copy, so it becomes an error.
    if (written < got) {
      hr = STG_E_MEDIUMFULL;
      break;
    }
  }
  return hr;
}

// Uses a clock for this one conversion. For many dates, share one TDeviceClock so that the zone
// data of a year is fetched once.
bool DeviceTimeToUtc(TDateTime Local, FILETIME& Utc) {
  TDeviceClock clock;
  return clock.ToUtc(Local, Utc);
}

bool TDeviceClock::ToUtc(TDateTime Local, FILETIME& Utc) {
  if (Local < -109205.0 || Local > 2958465.0) return false;  // outside 1601..9999
  SYSTEMTIME local = DateTimeToSystemTime(Local), utc;
  // The rules are kept by year because the daylight saving dates can change from one year to the
  // next.
  auto found = FYears.find(local.wYear);
  if (found == FYears.end()) {
    TIME_ZONE_INFORMATION year{};
    // Without rules for that year the current zone settings serve instead. When these fail too,
    // nothing is cached and the conversion fails.
    if (!GetTimeZoneInformationForYear(local.wYear, nullptr, &year) &&
        GetTimeZoneInformation(&year) == TIME_ZONE_ID_INVALID)
      return false;
    found = FYears.emplace(local.wYear, year).first;
  }
  const TIME_ZONE_INFORMATION& tz = found->second;
  if (!TzSpecificLocalTimeToSystemTime(&tz, &local, &utc)) return false;
  // Month 0 means the zone has no daylight saving, and equal biases make both readings the same.
  // UTC is local time plus the bias in minutes, 1440 to a day: with Bias -60 and DaylightBias -60,
  // 14:00 local becomes 12:00. In the autumn hour that occurs twice, the daylight reading
  // therefore wins.
  if (tz.DaylightDate.wMonth != 0 && tz.DaylightBias != tz.StandardBias) {
    // The daylight reading, taken when it leads back to the same local time.
    SYSTEMTIME daylight = DateTimeToSystemTime(Local + (tz.Bias + tz.DaylightBias) / 1440.0), back;
    // Compared down to the second; milliseconds are left out, as the arithmetic on fractions of a
    // day can round them differently.
    if (SystemTimeToTzSpecificLocalTime(&tz, &daylight, &back) && back.wYear == local.wYear &&
        back.wMonth == local.wMonth && back.wDay == local.wDay && back.wHour == local.wHour &&
        back.wMinute == local.wMinute && back.wSecond == local.wSecond)
      utc = daylight;
  }
  return SystemTimeToFileTime(&utc, &Utc) != FALSE;
}

// Takes the first element off Path: "Phone\DCIM\Camera" gives First = "Phone" and leaves
// "DCIM\Camera". A path of one element is left empty.
void CutFirstPathElement(std::wstring& Path, std::wstring& First) {
  First.clear();
  // An empty path, a leading backslash or a colon anywhere leaves Path unchanged and First empty,
  // which GetObjectByPath treats as not found.
  if (Path.empty() || Path[0] == L'\\' || Path.find(L':') != std::wstring::npos) return;
  size_t sep = Path.find(L'\\');
  if (sep == std::wstring::npos) {
    First = Path;
    Path.clear();
  } else {
    First = Path.substr(0, sep);
    Path.erase(0, sep + 1);
  }
}

// ---- TPortableDeviceObject ----

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent* AContent, const std::wstring& AObjectID,
                                             int AParentIndex, int ALevel)
    : FObjectID(AObjectID), FContent(AContent), FParentIndex(AParentIndex), FLevel(ALevel) {}

namespace {

// The values of one GetValues; nullptr when the read failed.
TComPtr<IPortableDeviceValues> ReadValues(TPortableDeviceContent& Content, const std::wstring& ObjectID,
                                          IPortableDeviceKeyCollection* Keys) {
  IPortableDeviceProperties* props = Content.Properties();
  TComPtr<IPortableDeviceValues> values;
  // One call fetches all values of Keys, which saves a device call for each property. Reset drops
  // whatever a failed call may have left, so callers need only test for null.
  if (!props || !Keys || FAILED(props->GetValues(ObjectID.c_str(), Keys, values.Put()))) values.Reset();
  return values;
}

// Each value of a read, empty or the default when missing or of another type.
std::wstring StringValue(IPortableDeviceValues* Values, const PROPERTYKEY& Key) {
  TPropVariant v;
  // The type is tested before the union is read: in a variant of another type, the bits of pwszVal
  // would not be a string pointer.
  if (!Values || FAILED(Values->GetValue(Key, &v.V)) || v.V.vt != VT_LPWSTR || !v.V.pwszVal) return L"";
  return v.V.pwszVal;
}

GUID GuidValue(IPortableDeviceValues* Values, const PROPERTYKEY& Key, const GUID& Default) {
  TPropVariant v;
  if (!Values || FAILED(Values->GetValue(Key, &v.V)) || v.V.vt != VT_CLSID || !v.V.puuid) return Default;
  return *v.V.puuid;
}

TDateTime DateValue(IPortableDeviceValues* Values, const PROPERTYKEY& Key) {
  TPropVariant v;
  // Without a usable date the current time is returned, so two reads of the same object can
  // differ.
  if (!Values || FAILED(Values->GetValue(Key, &v.V)) || v.V.vt != VT_DATE) return Now();
  return v.V.date;
}

uint64_t SizeValue(IPortableDeviceValues* Values) {
  TPropVariant v;
  // 0 also stands for a size that could not be read, so it does not prove that a file is empty.
  if (!Values || FAILED(Values->GetValue(WPD_OBJECT_SIZE, &v.V)) || v.V.vt != VT_UI8) return 0;
  return v.V.uhVal.QuadPart;
}

// ReadNames fetches these together. A property added there needs its key here, otherwise it is
// read as missing.
const PROPERTYKEY* const kNameKeys[] = {&WPD_OBJECT_PARENT_ID, &WPD_OBJECT_NAME, &WPD_OBJECT_ORIGINAL_FILE_NAME,
                                        &WPD_OBJECT_CONTENT_TYPE, &WPD_OBJECT_FORMAT};
// The same for FileProps.
const PROPERTYKEY* const kFileKeys[] = {&WPD_OBJECT_SIZE, &WPD_OBJECT_DATE_CREATED, &WPD_OBJECT_DATE_MODIFIED};

}  // namespace

// The caller must clear pv, as TPropVariant does. It is initialised before anything can fail, so
// clearing it is valid after every return.
HRESULT TPortableDeviceObject::GetProperty(const PROPERTYKEY& PropertyKey, PROPVARIANT& pv) {
  PropVariantInit(&pv);
  IPortableDeviceProperties* props = FContent->Properties();
  if (!props) return E_POINTER;
  // This collection is shared by the content and refilled by each KeysOf, so it must be used
  // before the next call.
  IPortableDeviceKeyCollection* keys = FContent->KeysOf(PropertyKey);
  if (!keys) return E_POINTER;
  TComPtr<IPortableDeviceValues> values;
  HRESULT hr = props->GetValues(FObjectID.c_str(), keys, values.Put());
  if (FAILED(hr)) return hr;
  if (!values) return E_POINTER;
  return values->GetValue(PropertyKey, &pv);
}

std::wstring TPortableDeviceObject::StringProperty(const PROPERTYKEY& Key) {
  TPropVariant v;
  if (FAILED(GetProperty(Key, v.V)) || v.V.vt != VT_LPWSTR || !v.V.pwszVal) return L"";
  return v.V.pwszVal;
}

TDateTime TPortableDeviceObject::DateProperty(const PROPERTYKEY& Key) {
  TPropVariant v;
  if (FAILED(GetProperty(Key, v.V)) || v.V.vt != VT_DATE) return Now();
  return v.V.date;
}

// Reads names, parent id, type and format at the first request and keeps them, so the getters
// below cost one device call between them.
void TPortableDeviceObject::ReadNames() {
  if (FNamesRead) return;
  const TComPtr<IPortableDeviceValues> values = ReadValues(*FContent, FObjectID, FContent->NameKeys());
  FParentID = StringValue(values.Get(), WPD_OBJECT_PARENT_ID);
  FObjectName = StringValue(values.Get(), WPD_OBJECT_NAME);
  FOriginalName = StringValue(values.Get(), WPD_OBJECT_ORIGINAL_FILE_NAME);
  FContentType = GuidValue(values.Get(), WPD_OBJECT_CONTENT_TYPE, WPD_CONTENT_TYPE_UNSPECIFIED);
  FObjectFormat = GuidValue(values.Get(), WPD_OBJECT_FORMAT, WPD_OBJECT_FORMAT_UNSPECIFIED);
  // Set only when the device gave values. After a failed read the fields hold their defaults and
  // the next getter tries again.
  FNamesRead = values.Get() != nullptr;
}

std::wstring TPortableDeviceObject::ParentID() {
  ReadNames();
  return FParentID;
}

std::wstring TPortableDeviceObject::ObjectName() {
  ReadNames();
  return FObjectName;
}

std::wstring TPortableDeviceObject::OriginalName() {
  ReadNames();
  return FOriginalName;
}

GUID TPortableDeviceObject::ContentGuid() {
  ReadNames();
  return FContentType;
}

// An object whose type could not be read has the UNSPECIFIED GUID, so it gives ctUnspecified and
// counts as a file in ObjectType(). ctUnknown is left for a GUID that is not in the table.
TContentType TPortableDeviceObject::ContentType() {
  const GUID g = ContentGuid();
  for (int i = 0; i < ContentTypeCount; ++i)
    if (IsEqualGUID(g, *kContentTypes[i])) return static_cast<TContentType>(i);
  return ctUnknown;
}

TObjectFormat TPortableDeviceObject::ObjectFormat() {
  ReadNames();
  for (int i = 0; i < ObjectFormatCount; ++i)
    if (IsEqualGUID(FObjectFormat, *kFormats[i].Guid)) return static_cast<TObjectFormat>(i);
  return ofUnknown;
}

std::wstring TPortableDeviceObject::ObjectExtension() { return ObjectFormatExtension(ObjectFormat()); }

TObjectType TPortableDeviceObject::ObjectType() {
  switch (ContentType()) {
    // The device and the storages on it share this content type; only the device has no parent id.
    case ctFunctionalObject: return ParentID().empty() ? otDevice : otRoot;
    case ctFolder: return otFolder;
    case ctImage: case ctDocument: case ctContact: case ctAudio: case ctVideo: case ctTelevision:
    case ctPlayList: case ctMemo: case ctEmail: case ctProgram: case ctGenericFile: case ctCalendar:
    case ctGenericMessage: case ctTypeCertificate: case ctMediaCast: case ctUnspecified:
      return otFile;
    // Albums, contact groups, appointments, tasks and the like are neither files nor folders here.
    default: return otUnknown;
  }
}

std::wstring TPortableDeviceObject::DisplayName() {
  // For a file the original file name comes first and the object name second; for everything else
  // it is the other way round.
  if (ObjectType() == otFile) {
    std::wstring s = OriginalName();
    if (s.empty()) s = ObjectName();
    // A file without any name is named after its id: o1A gives "o1A.data". Other objects use the
    // bare id.
    return s.empty() ? FObjectID + L".data" : s;
  }
  std::wstring s = ObjectName();
  if (s.empty()) s = OriginalName();
  return s.empty() ? FObjectID : s;
}

// Built from the object upwards, with each parent's name put in front. The device itself is left
// out: DCIM in the storage "Phone" gives "Phone\DCIM".
std::wstring TPortableDeviceObject::Path() {
  std::wstring path = DisplayName();
  // At most as many steps as there are objects: parent ids that run in a
  // circle end the walk.
  int steps = FContent->ObjectCount();
  std::wstring parent = ParentID();
  while (steps-- > 0 && !parent.empty() && !SameText(parent, kDeviceObjectID)) {
    TPortableDeviceObject* p = FContent->GetObjectByID(parent);
    // A parent that is not listed ends the walk, and the result is the part of the path found so
    // far.
    if (!p) break;
    path = p->DisplayName() + L"\\" + path;
    parent = p->ParentID();
  }
  return path;
}

TDateTime TPortableDeviceObject::CreationTime() { return DateProperty(WPD_OBJECT_DATE_CREATED); }
TDateTime TPortableDeviceObject::LastWriteTime() { return DateProperty(WPD_OBJECT_DATE_MODIFIED); }

uint64_t TPortableDeviceObject::Size() {
  TPropVariant v;
  if (FAILED(GetProperty(WPD_OBJECT_SIZE, v.V)) || v.V.vt != VT_UI8) return 0;
  return v.V.uhVal.QuadPart;
}

// Fetches the dates and the size in one device call, where the separate getters need one each.
TObjectFileProps TPortableDeviceObject::FileProps() {
  const TComPtr<IPortableDeviceValues> values = ReadValues(*FContent, FObjectID, FContent->FileKeys());
  // The values are assigned by position, so their order must match the fields of TObjectFileProps.
  return {DateValue(values.Get(), WPD_OBJECT_DATE_CREATED), DateValue(values.Get(), WPD_OBJECT_DATE_MODIFIED),
          SizeValue(values.Get())};
}

TPortableDeviceObject* TPortableDeviceObject::GetChild(int Index) {
  if (Index < 0 || Index >= ChildCount()) return nullptr;
  // Children are stored as indexes into the content's list, which owns the objects; callers must
  // not delete the result.
  return FContent->GetObject(FChildObjects[Index]);
}

// Gives the first match in the device's order, ignoring case. A later sibling of the same name is
// not reachable this way.
TPortableDeviceObject* TPortableDeviceObject::GetChildByName(const std::wstring& AName) {
  for (int i = 0; i < ChildCount(); ++i)
    if (TPortableDeviceObject* c = GetChild(i); c && AnsiSameText(c->ObjectName(), AName)) return c;
  return nullptr;
}

TPortableDeviceObject* TPortableDeviceObject::GetChildByOriginalName(const std::wstring& AName) {
  for (int i = 0; i < ChildCount(); ++i)
    if (TPortableDeviceObject* c = GetChild(i); c && AnsiSameText(c->OriginalName(), AName)) return c;
  return nullptr;
}

std::wstring TPortableDeviceObject::AddNameExtension(const std::wstring& AFilename) {
  const std::wstring ext = ObjectExtension();
  // An extension that is there is kept even if the format suggests another: "IMG_1.png" stays,
  // while "IMG_1" of format JFIF becomes "IMG_1.jfif".
  if (ext.empty() || !ExtractFileExt(AFilename).empty()) return AFilename;
  return AFilename + L"." + ext;
}

HRESULT TPortableDeviceObject::GetFileData(TFileData& AFileData, bool AGetStream, TDeviceClock* Clock) {
  ClearFileData(AFileData);
  HRESULT hr = S_OK;
  // Checked before FileProps, so that no properties are read when the content cannot be
  // transferred anyway.
  if (!FContent->Resources(&hr)) return hr;
  return GetFileData(AFileData, FileProps(), AGetStream, Clock);
}

// Works from properties the caller has already read and so does not ask the device for them again.
// The stream is opened only for a file and only on request.
HRESULT TPortableDeviceObject::GetFileData(TFileData& AFileData, const TObjectFileProps& Props, bool AGetStream,
                                           TDeviceClock* Clock) {
  ClearFileData(AFileData);
  HRESULT hr = S_OK;
  IPortableDeviceResources* resources = FContent->Resources(&hr);
  if (!resources) return hr;
  AFileData.FileName = DisplayName();
  AFileData.FileSize = static_cast<int64_t>(Props.Size);
  const bool isFile = ObjectType() == otFile;
  auto& t = AFileData.TimeStamps;
  TDeviceClock ownClock;
  // A clock passed in keeps its zone data from one file to the next; the local one lasts for this
  // call.
  TDeviceClock& clock = Clock ? *Clock : ownClock;
  // Valid covers both times: if one cannot be converted, neither may be used. When the first
  // fails, the second is not converted at all.
  t.Valid = clock.ToUtc(Props.LastWriteTime, t.LastWriteTime) && clock.ToUtc(Props.CreationTime, t.CreationTime);
  // No access time is read from the device, so the last write time is used for it.
  t.LastAccessTime = t.LastWriteTime;
  AFileData.FileAttr = isFile ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY;
  if (isFile && AGetStream) {
    DWORD bufferSize = 0;
    // Opens the object's default resource, its file content. bufferSize receives the transfer size
    // the driver prefers, which CopyToFile later hands to CopyStream.
    hr = resources->GetStream(FObjectID.c_str(), WPD_RESOURCE_DEFAULT, STGM_READ, &bufferSize,
                              AFileData.StreamData.FileStream.Put());
    AFileData.StreamData.BufferSize = SUCCEEDED(hr) ? bufferSize : 0;
  }
  return hr;
}

HRESULT TPortableDeviceObject::GetFileStream(TFileStreamData& AStreamData) {
  AStreamData = TFileStreamData{};
  HRESULT hr = S_OK;
  IPortableDeviceResources* resources = FContent->Resources(&hr);
  if (!resources) return hr;
  DWORD bufferSize = 0;
  hr = resources->GetStream(FObjectID.c_str(), WPD_RESOURCE_DEFAULT, STGM_READ, &bufferSize,
                                    AStreamData.FileStream.Put());
  if (SUCCEEDED(hr)) AStreamData.BufferSize = bufferSize;
  return hr;
}

// Errors come back in two ways: a source that cannot be opened raises, while failures of the
// target file or the copying are returned.
HRESULT TPortableDeviceObject::CopyToFile(const std::wstring& AFilename) {
  TFileStreamData source;
  CheckResult(GetFileStream(source), L"TPortableDeviceObject.CopyToFile:IPortableDeviceResources.GetStream");
  TComPtr<IStream> dest;
  // Creates the file, or replaces the content of an existing one.
  HRESULT hr = SHCreateStreamOnFileEx(AFilename.c_str(), STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE,
                                      nullptr, dest.Put());
  if (FAILED(hr)) return hr;
  hr = CopyStream(source.FileStream.Get(), dest.Get(), source.BufferSize);
  if (FAILED(hr)) return hr;
  // The result of the commit is passed on, so that a failure at this last step is not taken for a
  // finished copy.
  return dest->Commit(STGC_DEFAULT);
}

bool TPortableDeviceObject::CanWriteProperty(TObjectProperty ObjectProperty) {
  // Indexed by TObjectProperty, so the order (created, modified, size) must follow that enum.
  static const PROPERTYKEY* const keys[] = {&WPD_OBJECT_DATE_CREATED, &WPD_OBJECT_DATE_MODIFIED,
                                            &WPD_OBJECT_SIZE};
  IPortableDeviceProperties* props = FContent->Properties();
  TComPtr<IPortableDeviceValues> attributes;
  // Whatever cannot be found out counts as not writable.
  if (!props || FAILED(props->GetPropertyAttributes(FObjectID.c_str(), *keys[ObjectProperty], attributes.Put())) ||
      !attributes)
    return false;
  BOOL canWrite = FALSE;
  return SUCCEEDED(attributes->GetBoolValue(WPD_PROPERTY_ATTRIBUTE_CAN_WRITE, &canWrite)) && canWrite;
}

// ---- TPortableDeviceContent ----

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice* ADevice) : FDevice(ADevice) {
  // ADevice must already be open. A failure raises, so the device never holds a content without
  // its interface.
  CheckResult(ADevice->pDevice()->Content(FContentIntf.Put()), L"TPortableDeviceContent.Create:IPortableDevice.Content");
}

TPortableDeviceContent::~TPortableDeviceContent() = default;

IPortableDeviceProperties* TPortableDeviceContent::Properties() {
  // Fetched at the first use and kept. When it fails the pointer stays null and the next call
  // tries again.
  if (!FProperties && FContentIntf) FContentIntf->Properties(FProperties.Put());
  return FProperties.Get();
}

// Fetched once like Properties(), but also reports why there is none.
IPortableDeviceResources* TPortableDeviceContent::Resources(HRESULT* Result) {
  HRESULT hr = S_OK;
  if (!FResources && FContentIntf) {
    hr = FContentIntf->Transfer(FResources.Put());
    if (FAILED(hr)) FResources.Reset();
  }
  // A success code without an interface becomes E_POINTER, so a null result always comes with a
  // failure in Result.
  if (!FResources && SUCCEEDED(hr)) hr = E_POINTER;
  if (Result) *Result = hr;
  return FResources.Get();
}

namespace {

// Makes Keys unless it is made; False when it cannot be.
bool EnsureKeys(TComPtr<IPortableDeviceKeyCollection>& Keys) {
  if (Keys) return true;
  if (SUCCEEDED(PortableDeviceFactory().CreateInstance(CLSID_PortableDeviceKeyCollection,
                                                       __uuidof(IPortableDeviceKeyCollection),
                                                       reinterpret_cast<void**>(Keys.Put()))) &&
      Keys)
    return true;
  // Leaves the pointer empty, so that the next call tries again.
  Keys.Reset();
  return false;
}

// Keys made once, holding List.
template <size_t N>
void MakeKeys(TComPtr<IPortableDeviceKeyCollection>& Keys, const PROPERTYKEY* const (&List)[N]) {
  // A collection that exists is already filled; without this return its keys would be added again
  // on each call.
  if (Keys || !EnsureKeys(Keys)) return;
  for (const PROPERTYKEY* key : List) Keys->Add(*key);
}

}  // namespace

IPortableDeviceKeyCollection* TPortableDeviceContent::NameKeys() {
  MakeKeys(FNameKeys, kNameKeys);
  return FNameKeys.Get();
}

IPortableDeviceKeyCollection* TPortableDeviceContent::FileKeys() {
  MakeKeys(FFileKeys, kFileKeys);
  return FFileKeys.Get();
}

IPortableDeviceKeyCollection* TPortableDeviceContent::KeysOf(const PROPERTYKEY& Key) {
  if (!EnsureKeys(FKeys)) return nullptr;
  // The one collection is emptied and refilled for each call, so the returned pointer stands for
  // Key only until the next one.
  FKeys->Clear();
  FKeys->Add(Key);
  return FKeys.Get();
}

// The list and FIds must be emptied together, since FIds holds positions in the list. Pointers to
// the listed objects become invalid.
void TPortableDeviceContent::Clear() {
  FObjectList.clear();
  FIds.clear();
  FErrorObjects.Clear();
}

// True when the whole tree was read. On false the list still holds what was found, and
// FErrorObjects tells which ids failed and why.
bool TPortableDeviceContent::Refresh(TFindObjects ACallBack) {
  Clear();
  FFindCallback = std::move(ACallBack);
  bool ok = EnumerateObjects();
  // Released after the walk, so that nothing the callback captured is kept longer.
  FFindCallback = nullptr;
  return ok;
}

// Depth first without recursion, so that no depth of the device's tree can
// exhaust the stack: each object is listed when it is met (its children
// follow it, in the device's order), and its enumerator stays on the stack
// until it has handed out all children.
bool TPortableDeviceContent::EnumerateObjects() {
  // One object whose children are being listed, with its enumerator and the ids of the current
  // batch.
  struct TFrame {
    TPortableDeviceObject* Object;
    TComPtr<IEnumPortableDeviceObjectIDs> Ids;
    std::vector<std::wstring> Pending;  // fetched, not yet listed
    size_t Next = 0;
    bool More = true;  // the enumerator may hand out more
  };
  std::vector<TFrame> stack;
  bool result = true;
  // Lists one object and pushes a frame for it when it can be enumerated. A failure here costs
  // only this object's subtree; the walk goes on.
  auto list = [&](const std::wstring& ObjectID, TPortableDeviceObject* Parent) {
    const std::wstring key = UpperId(ObjectID);
    if (FIds.count(key)) {
      // Listed before: entering it again would walk in circles.
      FErrorObjects.AddError(ObjectID, HRESULT_FROM_WIN32(ERROR_CIRCULAR_DEPENDENCY));
      result = false;
      return;
    }
    // The position the object is about to take. FIds, the callback and the parent's child list all
    // rely on it.
    const int index = ObjectCount();
    auto object = std::make_unique<TPortableDeviceObject>(this, ObjectID, Parent ? Parent->Index() : -1,
                                                          Parent ? Parent->Level() + 1 : 0);
    TPortableDeviceObject* self = object.get();
    FObjectList.push_back(std::move(object));
    // Entered before any child is fetched, so a child that names one of its ancestors is found in
    // FIds.
    FIds.emplace(key, index);
    if (FFindCallback) FFindCallback(index, ObjectID);
    self->FIndex = index;
    if (Parent) Parent->AddChild(index);

    TComPtr<IEnumPortableDeviceObjectIDs> ids;
    HRESULT hr = FContentIntf->EnumObjects(0, ObjectID.c_str(), nullptr, ids.Put());
    if (FAILED(hr) || !ids) {
      FErrorObjects.AddError(ObjectID, FAILED(hr) ? hr : E_POINTER);
      result = false;
      return;
    }
    // Any other success code means there is nothing to enumerate: the object stays listed, without
    // children.
    if (hr != S_OK) return;
    stack.push_back({self, std::move(ids)});
  };
  // The device object comes first, at index 0 and level 0.
  list(kDeviceObjectID, nullptr);
  const ULONG kBatch = 10;
  std::vector<LPWSTR> batch(kBatch, nullptr);
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next < frame.Pending.size()) {
      // Taken out, and Next advanced, before list() runs: its push_back can reallocate the stack,
      // after which frame must not be touched.
      const std::wstring id = std::move(frame.Pending[frame.Next++]);
      list(id, frame.Object);  // may move the stack
      continue;
    }
    // Tested only once Pending is used up, because the last batch can arrive together with the end
    // of the enumeration.
    if (!frame.More) {
      stack.pop_back();
      continue;
    }
    ULONG fetched = 0;
    // TakeIds has freed the strings of the previous batch but left their pointers in the array.
    std::fill(batch.begin(), batch.end(), nullptr);
    const HRESULT hr = frame.Ids->Next(kBatch, batch.data(), &fetched);
    if (FAILED(hr)) {
      FErrorObjects.AddError(frame.Object->ObjectID(), hr);
      result = false;
      // Gives up the remaining children of this object; the frames below it on the stack carry on.
      stack.pop_back();
      continue;
    }
    frame.Pending = TakeIds(batch, std::min<ULONG>(fetched, kBatch));
    frame.Next = 0;
    // S_FALSE means that fewer ids came than were asked for. 23 children arrive as 10, 10 and 3,
    // and the third batch ends the enumeration; 20 children need a third call that brings none.
    frame.More = hr == S_OK;
  }
  return result;
}

TPortableDeviceObject* TPortableDeviceContent::GetObject(int Index) {
  if (Index < 0 || Index >= ObjectCount()) return nullptr;
  return FObjectList[Index].get();
}

TPortableDeviceObject* TPortableDeviceContent::GetObjectByID(const std::wstring& AObjectID) {
  auto it = FIds.find(UpperId(AObjectID));
  return it == FIds.end() ? nullptr : GetObject(it->second);
}

// AIndex is the start and also the result: it stays on the object found, so the caller must
// increase it before searching on, or it gets the same object again.
TPortableDeviceObject* TPortableDeviceContent::FindNextObject(TObjectType AObjectType, int& AIndex) {
  for (; AIndex >= 0 && AIndex < ObjectCount(); ++AIndex)
    if (FObjectList[AIndex]->ObjectType() == AObjectType) return FObjectList[AIndex].get();
  return nullptr;
}

// Null until a Refresh has listed the device.
TPortableDeviceObject* TPortableDeviceContent::DeviceObject() {
  int i = 0;
  return FindNextObject(otDevice, i);
}

// Counted anew on each call. The type test reads from the device for an object whose names are not
// yet kept.
int TPortableDeviceContent::RootCount() {
  int n = 0;
  for (auto& o : FObjectList)
    if (o->ObjectType() == otRoot) ++n;
  return n;
}

int TPortableDeviceContent::FolderCount() {
  int n = 0;
  for (auto& o : FObjectList)
    if (o->ObjectType() == otFolder) ++n;
  return n;
}

TPortableDeviceObject* TPortableDeviceContent::GetRootObject(int Index) {
  int i = 0;
  // n counts the roots while i runs through the list: with roots at positions 1 and 40, Index 1 is
  // reached with i = 40. An Index out of range ends in null.
  for (int n = 0; TPortableDeviceObject* root = FindNextObject(otRoot, i); ++n, ++i)
    if (n == Index) return root;
  return nullptr;
}

// The first element selects a root by its display name, and the others are matched against the
// children's object names, ignoring case. "Phone\DCIM" finds the root "Phone" and then its child
// "DCIM". A path with the first element only gives the root.
TPortableDeviceObject* TPortableDeviceContent::GetObjectByPath(const std::wstring& APath) {
  std::wstring rest = APath, first;
  CutFirstPathElement(rest, first);
  if (first.empty()) return nullptr;
  TPortableDeviceObject* object = nullptr;
  int i = 0;
  while (TPortableDeviceObject* root = FindNextObject(otRoot, i)) {
    if (AnsiSameText(root->DisplayName(), first)) {
      object = root;
      break;
    }
    ++i;
  }
  while (object && !rest.empty()) {
    size_t sep = rest.find(L'\\');
    // Without a separator sep is npos and substr takes the whole rest. A single trailing backslash
    // leaves rest empty and so does no harm.
    const std::wstring element = rest.substr(0, sep);
    rest = sep == std::wstring::npos ? L"" : rest.substr(sep + 1);
    // A name that is not found makes object null, which ends the loop and becomes the result.
    object = object->GetChildByName(element);
  }
  return object;
}

int TPortableDeviceContent::GetObjectIndexByPath(const std::wstring& APath) {
  TPortableDeviceObject* o = GetObjectByPath(APath);
  return o ? o->Index() : -1;
}

// ---- TPortableDevice ----

TPortableDevice::TPortableDevice(TPortableDeviceManager* AManager, const std::wstring& ADeviceID)
    : FDeviceManager(AManager), FDeviceID(ADeviceID) {
  FDevice = Create<IPortableDevice>(CLSID_PortableDeviceFTM, L"TPortableDevice.Create:CoCreateInstance");
  TComPtr<IPortableDeviceValues> client = AManager->GetClientInformation();
  CheckResult(FDevice->Open(ADeviceID.c_str(), client.Get()), L"TPortableDevice.Create:IPortableDevice.Open");
  // The device is open from here on. The destructor does not run for a constructor that raises, so
  // the handler has to close the device itself.
  try {
    FContent = std::make_unique<TPortableDeviceContent>(this);
    CheckResult(FDevice->Capabilities(FCapabilities.Put()), L"TPortableDevice.Create:IPortableDevice.Capabilities");
    // An object of its own for the device, not part of the content's list, so device properties
    // can be read before any Refresh.
    FDeviceObject = std::make_unique<TPortableDeviceObject>(FContent.get(), kDeviceObjectID, 0, 0);
  } catch (...) {
    FContent.reset();
    FDevice->Close();
    throw;
  }
}

TPortableDevice::~TPortableDevice() {
  // Released in order of use: the device object points to the content, and the content works on
  // the open device.
  FDeviceObject.reset();
  FContent.reset();
  FCapabilities.Reset();
  if (FDevice) FDevice->Close();  // a failing close changes nothing here
}

std::wstring TPortableDevice::DeviceName() {
  // Asks the manager and raises on failure, unlike DeviceString, which gives an empty text.
  return FDeviceManager->ReadText(&IPortableDeviceManager::GetDeviceFriendlyName, FDeviceID,
                                  L"TPortableDevice.DeviceName:IPortableDeviceManager.GetDeviceFriendlyName");
}

std::wstring TPortableDevice::Manufacturer() {
  return FDeviceManager->ReadText(&IPortableDeviceManager::GetDeviceManufacturer, FDeviceID,
                                  L"TPortableDevice.Manufacturer:IPortableDeviceManager.GetDeviceManufacturer");
}

std::wstring TPortableDevice::Description() {
  return FDeviceManager->ReadText(&IPortableDeviceManager::GetDeviceDescription, FDeviceID,
                                  L"TPortableDevice.Description:IPortableDeviceManager.GetDeviceDescription");
}

std::wstring TPortableDevice::DeviceString(const PROPERTYKEY& Key) { return FDeviceObject->StringProperty(Key); }

uint32_t TPortableDevice::DeviceNumber(const PROPERTYKEY& Key) {
  TPropVariant v;
  // A missing value or one of another type gives 0, the same number that stands for Battery in
  // kPowerSources and Generic in kDeviceTypes.
  if (FAILED(FDeviceObject->GetProperty(Key, v.V)) || v.V.vt != VT_UI4) return 0;
  return v.V.ulVal;
}

std::wstring TPortableDevice::Firmware() { return DeviceString(WPD_DEVICE_FIRMWARE_VERSION); }
std::wstring TPortableDevice::Model() { return DeviceString(WPD_DEVICE_MODEL); }
std::wstring TPortableDevice::Protocol() { return DeviceString(WPD_DEVICE_PROTOCOL); }
std::wstring TPortableDevice::SerialNumber() { return DeviceString(WPD_DEVICE_SERIAL_NUMBER); }
uint32_t TPortableDevice::PowerSource() { return DeviceNumber(WPD_DEVICE_POWER_SOURCE); }
uint32_t TPortableDevice::PowerLevel() { return DeviceNumber(WPD_DEVICE_POWER_LEVEL); }
uint32_t TPortableDevice::DeviceType() { return DeviceNumber(WPD_DEVICE_TYPE); }

// ---- TPortableDeviceManager ----

TPortableDeviceManager::TPortableDeviceManager() {
  try {
    Refresh();
  } catch (const EOleSysError&) {
    // No service: no devices until a refresh succeeds.
  }
}

TPortableDeviceManager::~TPortableDeviceManager() {
  // The open device keeps a pointer to this manager, so it goes first.
  FCurrentDevice.reset();
  FDeviceList.Clear();
}

void TPortableDeviceManager::Refresh() {
  // Emptied first, so the list holds no devices when one of the next calls raises. A device that
  // is already open is left as it is.
  FDeviceList.Clear();
  FManager = Create<IPortableDeviceManager>(CLSID_PortableDeviceManager, L"TPortableDeviceManager.Refresh:CoCreateInstance");
  DWORD count = 0;
  // With a null array the call only reports the number of devices; the second call fills an array
  // of that size.
  CheckResult(FManager->GetDevices(nullptr, &count), L"TPortableDeviceManager.Refresh:IPortableDeviceManager.GetDevices");
  if (count == 0) return;
  std::vector<LPWSTR> ids(count, nullptr);
  // The set of devices may have changed between the two calls; count is updated, and TakeIds keeps
  // within the array.
  CheckResult(FManager->GetDevices(ids.data(), &count), L"TPortableDeviceManager.Refresh:IPortableDeviceManager.GetDevices");
  for (const std::wstring& id : TakeIds(ids, count)) {
    TDeviceData data;
    DWORD length = 0;
    HRESULT hr = FManager->GetDeviceFriendlyName(id.c_str(), nullptr, &length);
    if (SUCCEEDED(hr)) {
      // One character more than reported, filled with zeros, so the text is terminated even if the
      // length did not include the end.
      std::vector<wchar_t> text(length + 1, L'\0');
      hr = FManager->GetDeviceFriendlyName(id.c_str(), text.data(), &length);
      if (SUCCEEDED(hr)) data.FriendlyName = text.data();
    }
    // A device whose name cannot be read stays in the list and can still be opened by index or id.
    if (FAILED(hr)) data.FriendlyName = L"<Unknown device>";
    FDeviceList.Add(id, data);
  }
}

// The name, manufacturer and description calls share one signature, so Call selects the method. It
// is called once for the length and once for the text.
std::wstring TPortableDeviceManager::ReadText(TTextCall Call, const std::wstring& DeviceID,
                                              const std::wstring& Context) {
  // Always raises here, as E_POINTER is a failure, so the calls below never run without a manager.
  if (!FManager) CheckResult(E_POINTER, Context);
  DWORD length = 0;
  CheckResult((FManager.Get()->*Call)(DeviceID.c_str(), nullptr, &length), Context);
  if (length == 0) return L"";
  std::vector<wchar_t> text(length + 1, L'\0');
  CheckResult((FManager.Get()->*Call)(DeviceID.c_str(), text.data(), &length), Context);
  return text.data();
}

TPortableDevice* TPortableDeviceManager::GetDevice(int Index) {
  // The previous device is closed before another is opened, and even when Index turns out to be
  // invalid. Pointers to it and its objects must not be used after this call.
  FCurrentDevice.reset();
  if (Index < 0 || Index >= FDeviceList.Count()) return nullptr;
  // If opening raises, no device is current.
  FCurrentDevice = std::make_unique<TPortableDevice>(this, FDeviceList.DeviceID(Index));
  return FCurrentDevice.get();
}

TPortableDevice* TPortableDeviceManager::GetDeviceByName(const std::wstring& DeviceName) {
  FCurrentDevice.reset();
  // Of several devices with the same name the first is opened; GetDeviceByID tells them apart.
  for (int i = 0; i < FDeviceList.Count(); ++i)
    if (AnsiSameText(FDeviceList.Data(i).FriendlyName, DeviceName)) return GetDevice(i);
  return nullptr;
}

TPortableDevice* TPortableDeviceManager::GetDeviceByID(const std::wstring& DeviceID) {
  FCurrentDevice.reset();
  for (int i = 0; i < FDeviceList.Count(); ++i)
    if (AnsiSameText(FDeviceList.DeviceID(i), DeviceID)) return GetDevice(i);
  return nullptr;
}

// Builds the values a device is opened with; each step raises on failure, so a device is never
// opened with an incomplete set.
TComPtr<IPortableDeviceValues> TPortableDeviceManager::GetClientInformation() {
  const std::wstring context = L"TPortableDeviceManager.GetClientInformation";
  auto values = Create<IPortableDeviceValues>(__uuidof(PortableDeviceValues), context + L":CoCreateInstance");
  CheckResult(values->SetStringValue(WPD_CLIENT_NAME, PortableDeviceClientName), context);
  CheckResult(values->SetUnsignedIntegerValue(WPD_CLIENT_MAJOR_VERSION, 1), context);
  CheckResult(values->SetUnsignedIntegerValue(WPD_CLIENT_MINOR_VERSION, 0), context);
  CheckResult(values->SetUnsignedIntegerValue(WPD_CLIENT_REVISION, 4), context);
  // Allows the driver to act under the identity of the user running the program.
  CheckResult(values->SetUnsignedIntegerValue(WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, SECURITY_IMPERSONATION),
              context);
  return values;
}
