// The Windows Portable Devices interfaces, class ids, property keys, content
// types and object formats that mingw-w64 lacks, written from their published
// definitions. portabledevicetypes.h brings IPortableDeviceValues, the key,
// value and property-variant collections and CLSID_PortableDeviceValues
// (use __uuidof(PortableDeviceValues): its DEFINE_GUID has no definition).
#pragma once
#include "platform/rtl/Win.h"

#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <portabledevicetypes.h>

// ---- class ids ----

inline constexpr CLSID CLSID_PortableDeviceManager = {
    0x0af10cec, 0x2ecd, 0x4b92, {0x95, 0x81, 0x34, 0xf6, 0xae, 0x06, 0x37, 0xf3}};
// CoCreateInstance with this id gives an IPortableDevice that is not yet connected: Open has to
// succeed before Content or Capabilities are of use. As inline constexpr objects the ids need no
// INITGUID and no import library, and are shared by every source file that includes them.
inline constexpr CLSID CLSID_PortableDevice = {
    0x728a21c5, 0x3d9e, 0x48d7, {0x98, 0x10, 0x86, 0x48, 0x48, 0xf0, 0xf4, 0x04}};
// The device with the free-threaded marshaller.
inline constexpr CLSID CLSID_PortableDeviceFTM = {
    0xf7c0039a, 0x4762, 0x488a, {0xb4, 0xb3, 0x76, 0x0e, 0xf9, 0xa1, 0xba, 0x9b}};
// Makes the empty key collection that a caller fills with the keys it wants and passes to
// IPortableDeviceProperties::GetValues. A null collection there asks for all properties of the
// object, which can be slow when a whole folder is listed.
inline constexpr CLSID CLSID_PortableDeviceKeyCollection = {
    0xde2d022d, 0x2480, 0x43be, {0x97, 0xf0, 0xd1, 0xfa, 0x2c, 0xf9, 0x8f, 0x4f}};

// ---- interfaces ----

struct IPortableDeviceContent;
// The interfaces name each other in their out-parameters: IPortableDevice hands out the content
// and the capabilities, the content hands out properties, resources and the enumerator. A pointer
// to an incomplete type is enough for a signature, so these declarations let them stand in any
// order.
struct IPortableDeviceCapabilities;
struct IPortableDeviceProperties;
struct IPortableDeviceResources;
struct IEnumPortableDeviceObjectIDs;

MIDL_INTERFACE("a8792a31-f385-493c-a893-40f64eb45f6e")
IPortableDeviceEventCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues* pEventParameters) = 0;
};
// Gives __uuidof its value under GCC, where the string in MIDL_INTERFACE has no effect;
// TComPtr::As depends on it. Each interface id is therefore written twice and both must agree:
// three groups as numbers, the rest byte by byte, so a893-40f64eb45f6e becomes 0xa8, 0x93, 0x40,
// 0xf6, 0x4e, 0xb4, 0x5f, 0x6e. A wrong digit compiles, and shows only when QueryInterface answers
// E_NOINTERFACE.
__CRT_UUID_DECL(IPortableDeviceEventCallback, 0xa8792a31, 0xf385, 0x493c, 0xa8, 0x93, 0x40, 0xf6, 0x4e, 0xb4,
                0x5f, 0x6e)

MIDL_INTERFACE("a1567595-4c2f-4574-a6fa-ecef917b9a40")
IPortableDeviceManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;
  virtual HRESULT STDMETHODCALLTYPE RefreshDeviceList() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceFriendlyName,
                                                          DWORD* pcchDeviceFriendlyName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceDescription,
                                                         DWORD* pcchDeviceDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceManufacturer,
                                                          DWORD* pcchDeviceManufacturer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR pszPnPDeviceID, LPCWSTR pszDevicePropertyName,
                                                      BYTE* pData, DWORD* pcbData, DWORD* pdwType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;
};
// IPortableDeviceManager is asked twice for each list: GetDevices with a null array sets the
// count, and a second call with an array of that size fills it. With two devices the first call
// gives 2 and the second two strings, each to be freed with CoTaskMemFree. The name getters work
// the same way, with a length in characters that includes the closing null. The list is a cached
// one; RefreshDeviceList brings in devices connected since.
__CRT_UUID_DECL(IPortableDeviceManager, 0xa1567595, 0x4c2f, 0x4574, 0xa6, 0xfa, 0xec, 0xef, 0x91, 0x7b, 0x9a,
                0x40)

MIDL_INTERFACE("625e2df8-6392-4cf0-9ad1-3cfa5f17775c")
IPortableDevice : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR pszPnPDeviceID, IPortableDeviceValues* pClientInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE SendCommand(const DWORD dwFlags, IPortableDeviceValues* pParameters,
                                                IPortableDeviceValues** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** ppContent) = 0;
  virtual HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities** ppCapabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(const DWORD dwFlags, IPortableDeviceEventCallback* pCallback,
                                           IPortableDeviceValues* pParameters, LPWSTR* ppszCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR pszCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* ppszPnPDeviceID) = 0;
};
// The order of the methods is the binary layout of IPortableDevice. A call goes by slot number,
// not by name: after the three of IUnknown (0 to 2), Open is slot 3 and GetPnPDeviceID slot 11.
// Adding, dropping or moving a method compiles, but sends the later calls to the wrong function;
// this holds for all the interfaces here. The cookie from Advise is needed for Unadvise, and is
// then freed with CoTaskMemFree.
__CRT_UUID_DECL(IPortableDevice, 0x625e2df8, 0x6392, 0x4cf0, 0x9a, 0xd1, 0x3c, 0xfa, 0x5f, 0x17, 0x77, 0x5c)

MIDL_INTERFACE("6a96ed84-7c73-4480-9938-bf5af477d426")
IPortableDeviceContent : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumObjects(const DWORD dwFlags, LPCWSTR pszParentObjectID,
                                                IPortableDeviceValues* pFilter,
                                                IEnumPortableDeviceObjectIDs** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** ppProperties) = 0;
  virtual HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** ppResources) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues* pValues,
                                                                   LPWSTR* ppszObjectID) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues* pValues,
                                                                      IStream** ppData,
                                                                      DWORD* pdwOptimalWriteBufferSize,
                                                                      LPWSTR* ppszCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(const DWORD dwOptions, IPortableDevicePropVariantCollection* pObjectIDs,
                                           IPortableDevicePropVariantCollection** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectIDsFromPersistentUniqueIDs(
      IPortableDevicePropVariantCollection* pPersistentUniqueIDs,
      IPortableDevicePropVariantCollection** ppObjectIDs) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection* pObjectIDs,
                                         LPCWSTR pszDestinationFolderObjectID,
                                         IPortableDevicePropVariantCollection** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection* pObjectIDs,
                                         LPCWSTR pszDestinationFolderObjectID,
                                         IPortableDevicePropVariantCollection** ppResults) = 0;
};
// Delete, Move and Copy of IPortableDeviceContent take many objects at once and can answer S_FALSE
// when only some of them failed. OleCheck lets that pass, so the result for each object has to be
// read from ppResults. CreateObjectWithPropertiesAndData only opens a stream: the new object is
// complete once all its data is written and the stream's Commit has succeeded, so the result of
// Commit must be checked too.
__CRT_UUID_DECL(IPortableDeviceContent, 0x6a96ed84, 0x7c73, 0x4480, 0x99, 0x38, 0xbf, 0x5a, 0xf4, 0x77, 0xd4,
                0x26)

MIDL_INTERFACE("10ece955-cf41-4728-bfa0-41eedf1bbf19")
IEnumPortableDeviceObjectIDs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cObjects, LPWSTR* pObjIDs, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cObjects) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPortableDeviceObjectIDs** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};
// Next can return objects together with S_FALSE, which means fewer than asked for. With 25
// children and cObjects 10, the calls give 10, 10 and then 5 with S_FALSE; a loop that stops at
// S_FALSE before using pcFetched loses the last five. OleCheck does not see the end either, as
// S_FALSE is a success code. Each id returned is freed with CoTaskMemFree.
__CRT_UUID_DECL(IEnumPortableDeviceObjectIDs, 0x10ece955, 0xcf41, 0x4728, 0xbf, 0xa0, 0x41, 0xee, 0xdf, 0x1b,
                0xbf, 0x19)

MIDL_INTERFACE("7f6d695c-03df-4439-a809-59266beee3a6")
IPortableDeviceProperties : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR pszObjectID,
                                                           IPortableDeviceKeyCollection** ppKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                          IPortableDeviceValues** ppAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys,
                                              IPortableDeviceValues** ppValues) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR pszObjectID, IPortableDeviceValues* pValues,
                                              IPortableDeviceValues** ppResults) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};
// GetValues answers S_FALSE when some of the properties could not be read; the failed ones then
// hold an error code in ppValues instead of a value. OleCheck on the call is therefore not enough,
// and each value needs its own check. SetValues reports in the same way through ppResults.
// REFPROPERTYKEY is a const reference in C++, so the constants below are passed as they are.
__CRT_UUID_DECL(IPortableDeviceProperties, 0x7f6d695c, 0x03df, 0x4439, 0xa8, 0x09, 0x59, 0x26, 0x6b, 0xee, 0xe3,
                0xa6)

MIDL_INTERFACE("fd8878ac-d841-4d17-891c-e6829cdb6934")
IPortableDeviceResources : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR pszObjectID,
                                                          IPortableDeviceKeyCollection** ppKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                          IPortableDeviceValues** ppResourceAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR pszObjectID, REFPROPERTYKEY Key, const DWORD dwMode,
                                              DWORD* pdwOptimalBufferSize, IStream** ppStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues* pResourceAttributes, IStream** ppData,
                                                   DWORD* pdwOptimalWriteBufferSize, LPWSTR* ppszCookie) = 0;
};
// GetStream opens the data of an object for reading with WPD_RESOURCE_DEFAULT and STGM_READ.
// pdwOptimalBufferSize tells which block size suits the device; much smaller reads work but cost a
// round trip more often. A read may return fewer bytes than asked for, so a copy loop goes by the
// count read and ends at zero.
__CRT_UUID_DECL(IPortableDeviceResources, 0xfd8878ac, 0xd841, 0x4d17, 0x89, 0x1c, 0xe6, 0x82, 0x9c, 0xdb, 0x69,
                0x34)

MIDL_INTERFACE("2c8c6dbf-e3dc-4061-becc-8542e810d126")
IPortableDeviceCapabilities : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSupportedCommands(IPortableDeviceKeyCollection** ppCommands) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCommandOptions(REFPROPERTYKEY Command, IPortableDeviceValues** ppOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFunctionalCategories(IPortableDevicePropVariantCollection** ppCategories) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFunctionalObjects(REFGUID Category,
                                                         IPortableDevicePropVariantCollection** ppObjectIDs) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSupportedContentTypes(REFGUID Category,
                                                             IPortableDevicePropVariantCollection** ppContentTypes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSupportedFormats(REFGUID ContentType,
                                                        IPortableDevicePropVariantCollection** ppFormats) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSupportedFormatProperties(REFGUID Format,
                                                                 IPortableDeviceKeyCollection** ppKeys) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFixedPropertyAttributes(REFGUID Format, REFPROPERTYKEY Key,
                                                               IPortableDeviceValues** ppAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSupportedEvents(IPortableDevicePropVariantCollection** ppEvents) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEventOptions(REFGUID Event, IPortableDeviceValues** ppOptions) = 0;
};
// The answers of IPortableDeviceCapabilities build on each other: a category from
// GetFunctionalCategories goes into GetSupportedContentTypes, a content type from there into
// GetSupportedFormats, and a format into GetSupportedFormatProperties. They describe the device as
// a whole; what holds for one object is asked through IPortableDeviceProperties. The entries of
// the collections are PROPVARIANTs, and each one fetched needs PropVariantClear.
__CRT_UUID_DECL(IPortableDeviceCapabilities, 0x2c8c6dbf, 0xe3dc, 0x4061, 0xbe, 0xcc, 0x85, 0x42, 0xe8, 0x10,
                0xd1, 0x26)

// ---- property keys ----

namespace wpd_detail {
// A property key is one of these GUIDs and a number, and the number alone says nothing: 4 is
// WPD_OBJECT_NAME with this GUID, WPD_DEVICE_POWER_LEVEL with DeviceProperties and
// WPD_CLIENT_MINOR_VERSION with ClientInformation. Comparisons have to cover both halves.
inline constexpr GUID ObjectProperties = {0xef6b490d, 0x5cd8, 0x437a, {0xaf, 0xfc, 0xda, 0x8b, 0x60, 0xee, 0x4a, 0x3c}};
inline constexpr GUID DeviceProperties = {0x26d4979a, 0xe643, 0x4626, {0x9e, 0x2b, 0x73, 0x6d, 0xc0, 0xc9, 0x2f, 0xdc}};
inline constexpr GUID ClientInformation = {0x204d9f0c, 0x2292, 0x4080, {0x9f, 0x42, 0x40, 0x66, 0x4e, 0x70, 0xf8, 0x59}};
inline constexpr GUID PropertyAttributes = {0xab7943d8, 0x6332, 0x445f, {0xa0, 0x0d, 0x8d, 0x5e, 0xf1, 0xe9, 0x6f, 0x37}};
inline constexpr GUID ResourceDefault = {0xe81e79be, 0x34f0, 0x41bf, {0xb5, 0x3f, 0xf1, 0xa0, 0x6a, 0xe8, 0x78, 0x42}};
}  // namespace wpd_detail

// The numbers are fixed by the platform and have gaps, such as 5 between WPD_OBJECT_NAME and
// WPD_OBJECT_FORMAT. A key added here needs its published number, not the next free one; a wrong
// number asks for a different property without any error from the compiler.
inline constexpr PROPERTYKEY WPD_OBJECT_ID = {wpd_detail::ObjectProperties, 2};
// Also needed among the values for a new object, where it names the container that the object goes
// into.
inline constexpr PROPERTYKEY WPD_OBJECT_PARENT_ID = {wpd_detail::ObjectProperties, 3};
inline constexpr PROPERTYKEY WPD_OBJECT_NAME = {wpd_detail::ObjectProperties, 4};
// The format says how the data is encoded, WPD_OBJECT_CONTENT_TYPE what kind of thing the object
// is. A photo can be WPD_CONTENT_TYPE_IMAGE with WPD_OBJECT_FORMAT_EXIF, so the two are compared
// with different lists of constants.
inline constexpr PROPERTYKEY WPD_OBJECT_FORMAT = {wpd_detail::ObjectProperties, 6};
inline constexpr PROPERTYKEY WPD_OBJECT_CONTENT_TYPE = {wpd_detail::ObjectProperties, 7};
// An unsigned 64-bit value: a video of 5 GiB has 5,368,709,120 bytes, more than 32 bits hold. For
// an object created with data the size is given before the first byte is written.
inline constexpr PROPERTYKEY WPD_OBJECT_SIZE = {wpd_detail::ObjectProperties, 11};
// The file name with its extension, which WPD_OBJECT_NAME may lack. Objects that are not files
// need not have one, so a reader needs a fallback.
inline constexpr PROPERTYKEY WPD_OBJECT_ORIGINAL_FILE_NAME = {wpd_detail::ObjectProperties, 12};
// Dates come as VT_DATE, a floating-point count of days in which the fraction is the time of day:
// 2.25 is two days and six hours after the zero point. IPortableDeviceValues has no getter for
// dates, so they are read as a PROPVARIANT with GetValue.
inline constexpr PROPERTYKEY WPD_OBJECT_DATE_CREATED = {wpd_detail::ObjectProperties, 18};
inline constexpr PROPERTYKEY WPD_OBJECT_DATE_MODIFIED = {wpd_detail::ObjectProperties, 19};

// The device keys are read like those of any object, but from the object at the root of the
// device. A device need not support all of them, so each value is checked before use.
inline constexpr PROPERTYKEY WPD_DEVICE_FIRMWARE_VERSION = {wpd_detail::DeviceProperties, 3};
// A percentage from 0 to 100.
inline constexpr PROPERTYKEY WPD_DEVICE_POWER_LEVEL = {wpd_detail::DeviceProperties, 4};
inline constexpr PROPERTYKEY WPD_DEVICE_POWER_SOURCE = {wpd_detail::DeviceProperties, 5};
inline constexpr PROPERTYKEY WPD_DEVICE_PROTOCOL = {wpd_detail::DeviceProperties, 6};
inline constexpr PROPERTYKEY WPD_DEVICE_MANUFACTURER = {wpd_detail::DeviceProperties, 7};
inline constexpr PROPERTYKEY WPD_DEVICE_MODEL = {wpd_detail::DeviceProperties, 8};
inline constexpr PROPERTYKEY WPD_DEVICE_SERIAL_NUMBER = {wpd_detail::DeviceProperties, 9};
// Readable only after Open; IPortableDeviceManager::GetDeviceFriendlyName gives a name for a
// device that has not been opened.
inline constexpr PROPERTYKEY WPD_DEVICE_FRIENDLY_NAME = {wpd_detail::DeviceProperties, 12};
inline constexpr PROPERTYKEY WPD_DEVICE_TYPE = {wpd_detail::DeviceProperties, 15};

// The client keys go the other way: the program puts them into an IPortableDeviceValues and passes
// it to IPortableDevice::Open, to tell the driver who is calling. They have to be set before that
// call.
inline constexpr PROPERTYKEY WPD_CLIENT_NAME = {wpd_detail::ClientInformation, 2};
inline constexpr PROPERTYKEY WPD_CLIENT_MAJOR_VERSION = {wpd_detail::ClientInformation, 3};
inline constexpr PROPERTYKEY WPD_CLIENT_MINOR_VERSION = {wpd_detail::ClientInformation, 4};
inline constexpr PROPERTYKEY WPD_CLIENT_REVISION = {wpd_detail::ClientInformation, 5};
// Takes one of the SECURITY_ flags known from CreateFile, such as SECURITY_IMPERSONATION. It
// limits how far the driver may act with the caller's identity; a driver that has to impersonate
// the caller needs at least that level.
inline constexpr PROPERTYKEY WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE = {wpd_detail::ClientInformation, 8};

// Looked up in the values that GetPropertyAttributes returns for one property of one object, not
// among the object's own values. It tells whether SetValues can change that property.
inline constexpr PROPERTYKEY WPD_PROPERTY_ATTRIBUTE_CAN_WRITE = {wpd_detail::PropertyAttributes, 4};

// Has the form of a property key but names a stream of data, so it goes to GetStream and not to
// GetValues. Its number 0 is a valid part of the key and does not mean that the key is unset.
inline constexpr PROPERTYKEY WPD_RESOURCE_DEFAULT = {wpd_detail::ResourceDefault, 0};

// ---- content types ----

inline constexpr GUID WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT = {
    0x99ed0160, 0x17ff, 0x4c44, {0x9d, 0x98, 0x1d, 0x7a, 0x6f, 0x94, 0x19, 0x21}};
// A walk through the tree has to enter functional objects as well as folders: a storage is a
// functional object, and the folders lie below it. Following folders alone would end right under
// the device.
inline constexpr GUID WPD_CONTENT_TYPE_FOLDER = {
    0x27e2e392, 0xa111, 0x48e0, {0xab, 0x0c, 0xe1, 0x77, 0x05, 0xa0, 0x5f, 0x85}};
inline constexpr GUID WPD_CONTENT_TYPE_IMAGE = {
    0xef2107d5, 0xa52a, 0x4243, {0xa2, 0x6b, 0x62, 0xd4, 0x17, 0x6d, 0x76, 0x03}};
inline constexpr GUID WPD_CONTENT_TYPE_DOCUMENT = {
    0x680adf52, 0x950a, 0x4041, {0x9b, 0x41, 0x65, 0xe3, 0x93, 0x64, 0x81, 0x55}};
inline constexpr GUID WPD_CONTENT_TYPE_CONTACT = {
    0xeaba8313, 0x4525, 0x4707, {0x9f, 0x0e, 0x87, 0xc6, 0x80, 0x8e, 0x94, 0x35}};
inline constexpr GUID WPD_CONTENT_TYPE_CONTACT_GROUP = {
    0x346b8932, 0x4c36, 0x40d8, {0x94, 0x15, 0x18, 0x28, 0x29, 0x1f, 0x9d, 0xe9}};
inline constexpr GUID WPD_CONTENT_TYPE_AUDIO = {
    0x4ad2c85e, 0x5e2d, 0x45e5, {0x88, 0x64, 0x4f, 0x22, 0x9e, 0x3c, 0x6c, 0xf0}};
inline constexpr GUID WPD_CONTENT_TYPE_VIDEO = {
    0x9261b03c, 0x3d78, 0x4519, {0x85, 0xe3, 0x02, 0xc5, 0xe1, 0xf5, 0x0b, 0xb9}};
inline constexpr GUID WPD_CONTENT_TYPE_TELEVISION = {
    0x60a169cf, 0xf2ae, 0x4e21, {0x93, 0x75, 0x96, 0x77, 0xf1, 0x1c, 0x1c, 0x6e}};
// Playlists and albums refer to their members, which have their own place elsewhere in the tree.
// Listing the children of such an object therefore does not give its tracks or pictures.
inline constexpr GUID WPD_CONTENT_TYPE_PLAYLIST = {
    0x1a33f7e4, 0xaf13, 0x48f5, {0x99, 0x4e, 0x77, 0x36, 0x9d, 0xfe, 0x04, 0xa3}};
inline constexpr GUID WPD_CONTENT_TYPE_MIXED_CONTENT_ALBUM = {
    0x00f0c3ac, 0xa593, 0x49ac, {0x92, 0x19, 0x24, 0xab, 0xca, 0x5a, 0x25, 0x63}};
inline constexpr GUID WPD_CONTENT_TYPE_AUDIO_ALBUM = {
    0xaa18737e, 0x5009, 0x48fa, {0xae, 0x21, 0x85, 0xf2, 0x43, 0x83, 0xb4, 0xe6}};
inline constexpr GUID WPD_CONTENT_TYPE_IMAGE_ALBUM = {
    0x75793148, 0x15f5, 0x4a30, {0xa8, 0x13, 0x54, 0xed, 0x8a, 0x37, 0xe2, 0x26}};
inline constexpr GUID WPD_CONTENT_TYPE_VIDEO_ALBUM = {
    0x012b0db7, 0xd4c1, 0x45d6, {0xb0, 0x81, 0x94, 0xb8, 0x77, 0x79, 0x61, 0x4f}};
inline constexpr GUID WPD_CONTENT_TYPE_MEMO = {
    0x9cd20ecf, 0x3b50, 0x414f, {0xa6, 0x41, 0xe4, 0x73, 0xff, 0xe4, 0x57, 0x51}};
inline constexpr GUID WPD_CONTENT_TYPE_EMAIL = {
    0x8038044a, 0x7e51, 0x4f8f, {0x88, 0x3d, 0x1d, 0x06, 0x23, 0xd1, 0x45, 0x33}};
inline constexpr GUID WPD_CONTENT_TYPE_APPOINTMENT = {
    0x0fed060e, 0x8793, 0x4b1e, {0x90, 0xc9, 0x48, 0xac, 0x38, 0x9a, 0xc6, 0x31}};
inline constexpr GUID WPD_CONTENT_TYPE_TASK = {
    0x63252f2c, 0x887f, 0x4cb6, {0xb1, 0xac, 0xd2, 0x98, 0x55, 0xdc, 0xef, 0x6c}};
inline constexpr GUID WPD_CONTENT_TYPE_PROGRAM = {
    0xd269f96a, 0x247c, 0x4bff, {0x98, 0xfb, 0x97, 0xf3, 0xc4, 0x92, 0x20, 0xe6}};
// For files of no more specific type. A filter that looks for documents or music by content type
// alone misses files that the device reports as generic; the file name can then tell more.
inline constexpr GUID WPD_CONTENT_TYPE_GENERIC_FILE = {
    0x0085e0a6, 0x8d34, 0x45d7, {0xbc, 0x5c, 0x44, 0x7e, 0x59, 0xc7, 0x3d, 0x48}};
inline constexpr GUID WPD_CONTENT_TYPE_CALENDAR = {
    0xa1fd5967, 0x6023, 0x49a0, {0x9d, 0xf1, 0xf8, 0x06, 0x0b, 0xe7, 0x51, 0xb0}};
inline constexpr GUID WPD_CONTENT_TYPE_GENERIC_MESSAGE = {
    0xe80eaaf8, 0xb2db, 0x4133, {0xb6, 0x7e, 0x1b, 0xef, 0x4b, 0x4a, 0x6e, 0x5f}};
inline constexpr GUID WPD_CONTENT_TYPE_NETWORK_ASSOCIATION = {
    0x031da7ee, 0x18c8, 0x4205, {0x84, 0x7e, 0x89, 0xa1, 0x12, 0x61, 0xd0, 0xf3}};
inline constexpr GUID WPD_CONTENT_TYPE_CERTIFICATE = {
    0xdc3876e8, 0xa948, 0x4060, {0x90, 0x50, 0xcb, 0xd7, 0x7e, 0x8a, 0x3d, 0x87}};
inline constexpr GUID WPD_CONTENT_TYPE_WIRELESS_PROFILE = {
    0x0bac070a, 0x9f5f, 0x4da4, {0xa8, 0xf6, 0x3d, 0xe4, 0x4d, 0x68, 0xfd, 0x6c}};
inline constexpr GUID WPD_CONTENT_TYPE_MEDIA_CAST = {
    0x5e88b3cc, 0x3e65, 0x4e62, {0xbf, 0xff, 0x22, 0x94, 0x95, 0x25, 0x3a, 0xb0}};
inline constexpr GUID WPD_CONTENT_TYPE_SECTION = {
    0x821089f5, 0x1d91, 0x4dc9, {0xbe, 0x3c, 0xbb, 0xb1, 0xb3, 0x5b, 0x18, 0xce}};
inline constexpr GUID WPD_CONTENT_TYPE_UNSPECIFIED = {
    0x28d8d31e, 0x249c, 0x454e, {0xaa, 0xbc, 0x34, 0x88, 0x31, 0x68, 0xe6, 0x34}};
// A wildcard for questions to the device, not a type that an object has. Comparing an object's
// WPD_OBJECT_CONTENT_TYPE with it does not match everything; it matches nothing.
inline constexpr GUID WPD_CONTENT_TYPE_ALL = {
    0x80e170d2, 0x1055, 0x4a3e, {0xb9, 0x52, 0x82, 0xcc, 0x4f, 0x8a, 0x86, 0x89}};

// ---- object formats ----
// Most are the picture-transfer format code in the first two bytes of
// {xxxx0000-AE6C-4804-98BA-C57B46965FE7}.

constexpr GUID WpdFormatOfCode(unsigned Code) {
  // Shifts the code into the upper half of Data1: 0x3009 gives 0x30090000, and so
  // {30090000-AE6C-4804-98BA-C57B46965FE7}. The code must fit in 16 bits, since Data1 has 32 and
  // higher bits would be lost. As Data1 is stored with its low byte first, the code lies in bytes
  // 2 and 3 in memory; formats are better compared as whole GUIDs.
  return {static_cast<unsigned long>(Code) << 16, 0xae6c, 0x4804, {0x98, 0xba, 0xc5, 0x7b, 0x46, 0x96, 0x5f, 0xe7}};
}

// Also what a device may report for a file whose format it does not know, so it does not mean that
// the object has no data.
inline constexpr GUID WPD_OBJECT_FORMAT_UNSPECIFIED = WpdFormatOfCode(0x3000);
// For objects that consist of properties alone, such as folders; there is no data to open with
// GetStream.
inline constexpr GUID WPD_OBJECT_FORMAT_PROPERTIES_ONLY = WpdFormatOfCode(0x3001);
inline constexpr GUID WPD_OBJECT_FORMAT_SCRIPT = WpdFormatOfCode(0x3002);
inline constexpr GUID WPD_OBJECT_FORMAT_EXECUTABLE = WpdFormatOfCode(0x3003);
inline constexpr GUID WPD_OBJECT_FORMAT_TEXT = WpdFormatOfCode(0x3004);
inline constexpr GUID WPD_OBJECT_FORMAT_HTML = WpdFormatOfCode(0x3005);
inline constexpr GUID WPD_OBJECT_FORMAT_DPOF = WpdFormatOfCode(0x3006);
inline constexpr GUID WPD_OBJECT_FORMAT_AIFF = WpdFormatOfCode(0x3007);
inline constexpr GUID WPD_OBJECT_FORMAT_WAVE = WpdFormatOfCode(0x3008);
inline constexpr GUID WPD_OBJECT_FORMAT_MP3 = WpdFormatOfCode(0x3009);
inline constexpr GUID WPD_OBJECT_FORMAT_AVI = WpdFormatOfCode(0x300a);
inline constexpr GUID WPD_OBJECT_FORMAT_MPEG = WpdFormatOfCode(0x300b);
inline constexpr GUID WPD_OBJECT_FORMAT_ASF = WpdFormatOfCode(0x300c);
// JPEG pictures come under two formats, this one and WPD_OBJECT_FORMAT_JFIF (0x3808). A test for
// JPEG has to accept both.
inline constexpr GUID WPD_OBJECT_FORMAT_EXIF = WpdFormatOfCode(0x3801);
inline constexpr GUID WPD_OBJECT_FORMAT_TIFFEP = WpdFormatOfCode(0x3802);
inline constexpr GUID WPD_OBJECT_FORMAT_FLASHPIX = WpdFormatOfCode(0x3803);
inline constexpr GUID WPD_OBJECT_FORMAT_BMP = WpdFormatOfCode(0x3804);
inline constexpr GUID WPD_OBJECT_FORMAT_CIFF = WpdFormatOfCode(0x3805);
// The list goes from 0x3805 to 0x3807, and from 0x380b to 0x380d further down, so codes cannot be
// found by counting on from a neighbour.
inline constexpr GUID WPD_OBJECT_FORMAT_GIF = WpdFormatOfCode(0x3807);
inline constexpr GUID WPD_OBJECT_FORMAT_JFIF = WpdFormatOfCode(0x3808);
inline constexpr GUID WPD_OBJECT_FORMAT_PCD = WpdFormatOfCode(0x3809);
inline constexpr GUID WPD_OBJECT_FORMAT_PICT = WpdFormatOfCode(0x380a);
inline constexpr GUID WPD_OBJECT_FORMAT_PNG = WpdFormatOfCode(0x380b);
inline constexpr GUID WPD_OBJECT_FORMAT_TIFF = WpdFormatOfCode(0x380d);
inline constexpr GUID WPD_OBJECT_FORMAT_TIFFIT = WpdFormatOfCode(0x380e);
inline constexpr GUID WPD_OBJECT_FORMAT_JP2 = WpdFormatOfCode(0x380f);
inline constexpr GUID WPD_OBJECT_FORMAT_JPX = WpdFormatOfCode(0x3810);
inline constexpr GUID WPD_OBJECT_FORMAT_WINDOWSIMAGEFORMAT = WpdFormatOfCode(0xb881);
// The range of a code does not settle the kind of file: audio stands here as well as at 0x3008 and
// 0x3009. From 0x8000 on the top bit of Data1 is set, 0xb901 giving 0xb9010000, which is why Data1
// has to be treated as unsigned.
inline constexpr GUID WPD_OBJECT_FORMAT_WMA = WpdFormatOfCode(0xb901);
inline constexpr GUID WPD_OBJECT_FORMAT_OGG = WpdFormatOfCode(0xb902);
inline constexpr GUID WPD_OBJECT_FORMAT_AAC = WpdFormatOfCode(0xb903);
inline constexpr GUID WPD_OBJECT_FORMAT_AUDIBLE = WpdFormatOfCode(0xb904);
inline constexpr GUID WPD_OBJECT_FORMAT_FLAC = WpdFormatOfCode(0xb906);
inline constexpr GUID WPD_OBJECT_FORMAT_WMV = WpdFormatOfCode(0xb981);
inline constexpr GUID WPD_OBJECT_FORMAT_MP4 = WpdFormatOfCode(0xb982);
inline constexpr GUID WPD_OBJECT_FORMAT_MP2 = WpdFormatOfCode(0xb983);
inline constexpr GUID WPD_OBJECT_FORMAT_3GP = WpdFormatOfCode(0xb984);
inline constexpr GUID WPD_OBJECT_FORMAT_ABSTRACT_CONTACT_GROUP = WpdFormatOfCode(0xba06);
inline constexpr GUID WPD_OBJECT_FORMAT_ABSTRACT_MEDIA_CAST = WpdFormatOfCode(0xba0b);
inline constexpr GUID WPD_OBJECT_FORMAT_WPLPLAYLIST = WpdFormatOfCode(0xba10);
inline constexpr GUID WPD_OBJECT_FORMAT_M3UPLAYLIST = WpdFormatOfCode(0xba11);
inline constexpr GUID WPD_OBJECT_FORMAT_MPLPLAYLIST = WpdFormatOfCode(0xba12);
inline constexpr GUID WPD_OBJECT_FORMAT_ASXPLAYLIST = WpdFormatOfCode(0xba13);
inline constexpr GUID WPD_OBJECT_FORMAT_PLSPLAYLIST = WpdFormatOfCode(0xba14);
inline constexpr GUID WPD_OBJECT_FORMAT_XML = WpdFormatOfCode(0xba82);
inline constexpr GUID WPD_OBJECT_FORMAT_MICROSOFT_WORD = WpdFormatOfCode(0xba83);
inline constexpr GUID WPD_OBJECT_FORMAT_MHT_COMPILED_HTML = WpdFormatOfCode(0xba84);
inline constexpr GUID WPD_OBJECT_FORMAT_MICROSOFT_EXCEL = WpdFormatOfCode(0xba85);
inline constexpr GUID WPD_OBJECT_FORMAT_MICROSOFT_POWERPOINT = WpdFormatOfCode(0xba86);
inline constexpr GUID WPD_OBJECT_FORMAT_ABSTRACT_CONTACT = WpdFormatOfCode(0xbb81);
// A vCard object carries its contact as text in its data, while WPD_OBJECT_FORMAT_ABSTRACT_CONTACT
// describes one through properties. Code that reads contacts needs a way for each.
inline constexpr GUID WPD_OBJECT_FORMAT_VCARD2 = WpdFormatOfCode(0xbb82);
inline constexpr GUID WPD_OBJECT_FORMAT_VCARD3 = WpdFormatOfCode(0xbb83);
inline constexpr GUID WPD_OBJECT_FORMAT_VCALENDAR1 = WpdFormatOfCode(0xbe02);
inline constexpr GUID WPD_OBJECT_FORMAT_ICALENDAR = WpdFormatOfCode(0xbe03);
// The list is not sorted by code (0xb102 follows 0xbe03), so a search in it cannot rely on the
// order.
inline constexpr GUID WPD_OBJECT_FORMAT_NETWORK_ASSOCIATION = WpdFormatOfCode(0xb102);
inline constexpr GUID WPD_OBJECT_FORMAT_X509V3CERTIFICATE = WpdFormatOfCode(0xb103);
inline constexpr GUID WPD_OBJECT_FORMAT_MICROSOFT_WFC = WpdFormatOfCode(0xb104);
// This format and the two after it have GUIDs of their own, not built from a code. Taking the
// upper half of Data1 from them gives nonsense that can look real: 0x30aba7ac of
// WPD_OBJECT_FORMAT_M4A would give 0x30ab. The other fields of the GUID have to match those in
// WpdFormatOfCode before a code is read out.
inline constexpr GUID WPD_OBJECT_FORMAT_ICON = {
    0x077232ed, 0x102c, 0x4638, {0x9c, 0x22, 0x83, 0xf1, 0x42, 0xbf, 0xc8, 0x22}};
inline constexpr GUID WPD_OBJECT_FORMAT_M4A = {
    0x30aba7ac, 0x6ffd, 0x4c23, {0xa3, 0x59, 0x3e, 0x9b, 0x52, 0xf3, 0xf1, 0xc8}};
// The audio counterpart of WPD_OBJECT_FORMAT_3GP, so a filter for sound and one for video each
// need their own of the two.
inline constexpr GUID WPD_OBJECT_FORMAT_3GPA = {
    0xe5172730, 0xf971, 0x41ef, {0xa1, 0x0b, 0x22, 0x71, 0xa0, 0x01, 0x9d, 0x7a}};
