// The portable device layer over the stand-in device built in memory.
#include "platform/rtl/Win.h"
#include "device_backup/PortableDeviceUtils.h"
#include "device_backup/tests/StandinScope.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using standin::TDevice;
using testing::ElementsAre;
using testing::Each;

namespace {

// A property key is a format GUID plus a number. Keys of one group share the GUID and differ only
// in pid, so both parts have to match.
bool SameKey(const PROPERTYKEY& A, const PROPERTYKEY& B) { return A.pid == B.pid && IsEqualGUID(A.fmtid, B.fmtid); }

// Phone with two storages, Card and Phone, each holding DCIM\Camera; Phone's
// Camera holds a.jpg, Phone has Many with 13 files.
struct TPhone {
  // Held by shared_ptr because the test and the scope that serves the device both use it; changes
  // a test makes to it are seen by the layer.
  std::shared_ptr<TDevice> Device = std::make_shared<TDevice>(L"usb#phone", L"Phone");
  // Positions in Device->Objects, with 0 being the device itself. They are not the layer's own
  // Index(), so tests go through Id() to find the matching object.
  size_t Card, Phone, CardDcim, CardCamera, Dcim, Camera, Jpg, Many;
  TPhone() {
    TDevice& d = *Device;
    d.Manufacturer = L"Maker";
    d.Description = L"A phone";
    d.Firmware = L"2.1";
    d.Model = L"M1";
    d.Protocol = L"MTP: 1.0";
    d.SerialNumber = L"SN7";
    // The layer shows type 3 as "Phone" and power source 1 as "External"; the buffer size 4096
    // comes back in a file's StreamData.
    d.Type = 3;
    d.PowerSource = 1;
    d.PowerLevel = 80;
    d.BufferSize = 4096;
    Card = d.AddStorage(L"Card");
    CardDcim = d.AddFolder(Card, L"DCIM");
    CardCamera = d.AddFolder(CardDcim, L"Camera");
    Phone = d.AddStorage(L"Phone");
    Dcim = d.AddFolder(Phone, L"DCIM");
    Camera = d.AddFolder(Dcim, L"Camera");
    // The content is 9 bytes long, the size the file tests expect. The one date given here is
    // reported as both modified and created.
    Jpg = d.AddFile(Camera, L"a.jpg", "jpeg data", EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
    Many = d.AddFolder(Phone, L"Many");
    // Thirteen is more than one batch of ten, so listing Many needs a second call. Numbering from
    // 100 keeps the names equally long, f100.txt to f112.txt.
    for (int i = 0; i < 13; ++i)
      d.AddFile(Many, L"f" + std::to_wstring(100 + i) + L".txt", "x", EncodeDate(2024, 1, 1));
  }
  const std::wstring& Id(size_t I) const { return Device->Objects[I].Id; }
};

// Each test gets a fresh fixture, so a test may alter the device freely, but has to do so before
// Refresh reads the objects.
class DeviceLayer : public testing::Test {
 protected:
  TPhone phone_;
  // Has to be declared after phone_: members are built in order, so the device exists before it is
  // handed over, and it is destroyed only after the scope has ended.
  testsupport::TStandinScope scope_{{phone_.Device}};

  // Selects device 0 and lists its content. Pass false for ExpectComplete when some enumeration is
  // meant to fail, since Refresh then returns false although it keeps what it could list. The
  // manager must outlive the returned reference.
  TPortableDeviceContent& Open(TPortableDeviceManager& M, bool ExpectComplete = true) {
    TPortableDevice* device = M.GetDevice(0);
    // EXPECT_ rather than ASSERT_, because gtest's ASSERT_ macros work only in functions returning
    // void.
    EXPECT_NE(nullptr, device);
    EXPECT_EQ(ExpectComplete, device->Content()->Refresh());
    return *device->Content();
  }
};

TEST_F(DeviceLayer, ChildrenInBatchesListedInOrderWithLevelsAndParents) {
  TPortableDeviceManager manager;
  std::vector<int> progress;
  TPortableDevice* device = manager.GetDevice(0);
  ASSERT_NE(nullptr, device);
  ASSERT_TRUE(device->Content()->Refresh([&](int Index, const std::wstring&) { progress.push_back(Index); }));
  TPortableDeviceContent& c = *device->Content();
  EXPECT_EQ(static_cast<int>(phone_.Device->Objects.size()), c.ObjectCount());
  // The callback runs once per listed object, the device included: 9 objects with names of their
  // own in TPhone plus 13 files make 22.
  EXPECT_EQ(c.ObjectCount(), static_cast<int>(progress.size()));

  TPortableDeviceObject* many = c.GetObjectByID(phone_.Id(phone_.Many));
  ASSERT_NE(nullptr, many);
  ASSERT_EQ(13, many->ChildCount());
  for (int i = 0; i < 13; ++i) {
    TPortableDeviceObject* child = many->GetChild(i);
    EXPECT_EQ(L"f" + std::to_wstring(100 + i) + L".txt", child->DisplayName());
    EXPECT_EQ(many->Index(), child->ParentIndex());
    // The device is level 0, a storage 1, Many 2, and so its files 3.
    EXPECT_EQ(3, child->Level());
    EXPECT_GT(child->Index(), many->Index());  // parents before children
  }
  // Valid positions are 0 to 12; one past the end gives null instead of failing.
  EXPECT_EQ(nullptr, many->GetChild(13));
  EXPECT_EQ(0, c.DeviceObject()->Level());
  // The device is the top of the tree, and -1 stands for no parent.
  EXPECT_EQ(-1, c.DeviceObject()->ParentIndex());
  EXPECT_EQ(2, c.RootCount());
  EXPECT_EQ(5, c.FolderCount());
  // Ten at a time, the last batch short (S_FALSE): Many took two calls.
  const standin::TRecord r = standin::Record();
  // The record holds the count asked for, not the count delivered, so the short second batch of
  // Many, 3 files, is also noted as 10.
  EXPECT_THAT(r.BatchSizes, Each(10u));
  // One call for each of the 22 objects, childless ones too, plus the second call for Many: 23.
  EXPECT_EQ(static_cast<size_t>(c.ObjectCount()) + 1, r.BatchSizes.size());
}

TEST_F(DeviceLayer, FailingEnumerationsAreCollectedAndTheRestIsListed) {
  const HRESULT failure = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  // This folder fails before giving any child, whereas Many below delivers its first ten and fails
  // on the next call.
  phone_.Device->Objects[phone_.CardDcim].EnumError = failure;
  phone_.Device->Objects[phone_.Many].NextError = E_UNEXPECTED;
  phone_.Device->Objects[phone_.Many].NextErrorAfter = 10;
  TPortableDeviceManager manager;
  TPortableDeviceContent& c = Open(manager, false);
  const TErrorList& errors = c.ErrorObjects();
  // Errors are kept in listing order, Card's tree before Phone's, and pair the ID of the object
  // being enumerated with the code it returned.
  ASSERT_EQ(2, errors.Count());
  EXPECT_EQ(phone_.Id(phone_.CardDcim), errors.ObjectID(0));
  EXPECT_EQ(failure, errors.GetErrorCode(0));
  EXPECT_EQ(phone_.Id(phone_.Many), errors.ObjectID(1));
  EXPECT_EQ(E_UNEXPECTED, errors.GetErrorCode(1));
  // The first batch of Many stays; Card's Camera is missing; Phone's tree is whole.
  EXPECT_EQ(10, c.GetObjectByID(phone_.Id(phone_.Many))->ChildCount());
  EXPECT_EQ(nullptr, c.GetObjectByID(phone_.Id(phone_.CardCamera)));
  EXPECT_NE(nullptr, c.GetObjectByID(phone_.Id(phone_.Jpg)));
}

TEST_F(DeviceLayer, NamesTypesAndFormats) {
  TDevice& d = *phone_.Device;
  const size_t nameless = d.AddFile(phone_.Camera, L"x.bin", "", 0);
  // reset() makes the property absent, which is a different case from an empty name.
  d.Objects[nameless].Name.reset();
  d.Objects[nameless].OriginalName.reset();
  const size_t objectOnly = d.AddFile(phone_.Camera, L"y.mp3", "", 0);
  d.Objects[objectOnly].OriginalName.reset();
  const size_t appointment = d.AddFile(phone_.Camera, L"z.ics", "", 0);
  d.Objects[appointment].ContentType = WPD_CONTENT_TYPE_APPOINTMENT;
  const size_t unnamedFolder = d.AddFolder(phone_.Camera, L"");
  d.Objects[unnamedFolder].Name.reset();
  d.Objects[unnamedFolder].OriginalName.reset();

  TPortableDeviceManager manager;
  TPortableDeviceContent& c = Open(manager);
  // Goes from a position in the in-memory device to the layer's object by way of the object ID.
  auto obj = [&](size_t I) { return c.GetObjectByID(phone_.Id(I)); };
  const struct {
    size_t Index;
    std::wstring Display;
    TObjectType Type;
    TContentType Content;
    TObjectFormat Format;
    std::wstring Extension;
  } cases[] = {
      {0, L"Phone", otDevice, ctFunctionalObject, ofPropsOnly, L""},
      {phone_.Phone, L"Phone", otRoot, ctFunctionalObject, ofPropsOnly, L""},
      {phone_.Dcim, L"DCIM", otFolder, ctFolder, ofPropsOnly, L""},
      {phone_.Jpg, L"a.jpg", otFile, ctImage, ofExif, L"jpg"},
      {nameless, phone_.Id(nameless) + L".data", otFile, ctGenericFile, ofUnknown, L""},
      {objectOnly, L"y", otFile, ctAudio, ofMp3, L"mp3"},
      {appointment, L"z", otUnknown, ctAppointment, ofUnknown, L""},
      {unnamedFolder, phone_.Id(unnamedFolder), otFolder, ctFolder, ofPropsOnly, L""},
  };
  // The original name wins for a file (a.jpg), then the object name (y), then the ID, with ".data"
  // added for a file but not for a folder. The appointment is neither, so it shows "z" although
  // its original name is z.ics.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Display);
    TPortableDeviceObject* o = obj(k.Index);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(k.Display, o->DisplayName());
    EXPECT_EQ(k.Type, o->ObjectType());
    EXPECT_EQ(k.Content, o->ContentType());
    EXPECT_EQ(k.Format, o->ObjectFormat());
    EXPECT_EQ(k.Extension, o->ObjectExtension());
  }
  // The object's extension is added only where the name has none: "y" becomes "y.mp3", while
  // "y.wav" is left alone.
  EXPECT_EQ(L"y.mp3", obj(objectOnly)->AddNameExtension(L"y"));
  EXPECT_EQ(L"y.wav", obj(objectOnly)->AddNameExtension(L"y.wav"));
  EXPECT_EQ(L"a", obj(phone_.Jpg)->ObjectName());
  // The path starts at the storage. The device is also called Phone, so including it would give
  // Phone twice.
  EXPECT_EQ(L"Phone\\DCIM\\Camera\\a.jpg", obj(phone_.Jpg)->Path());
  // Pointers are compared: a lookup has to return the very object already in the list, whatever
  // the case of the ID or name.
  EXPECT_EQ(obj(phone_.Jpg), c.GetObjectByID(AnsiUpperCase(phone_.Id(phone_.Jpg))));
  EXPECT_EQ(obj(phone_.Jpg), obj(phone_.Camera)->GetChildByOriginalName(L"A.JPG"));

  // The tables.
  EXPECT_TRUE(IsEqualGUID(WPD_CONTENT_TYPE_ALL, ContentTypeGuid(ctUnknown)));
  EXPECT_TRUE(IsEqualGUID(WPD_CONTENT_TYPE_UNSPECIFIED, ContentTypeGuid(ctUnspecified)));
  EXPECT_TRUE(IsEqualGUID(WPD_OBJECT_FORMAT_3GPA, ObjectFormatGuid(of3Gpa)));
  const struct {
    TObjectFormat Format;
    const wchar_t* Extension;
  } extensions[] = {{ofScript, L"txt"}, {ofExecutable, L""}, {ofExif, L"jpg"}, {ofWinImg, L"wim"},
                    {ofVCard2, L"vcf"}, {ofMSPowerpoint, L"pps"}, {of3Gpa, L"gpa"}, {ofPropsOnly, L""}};
  // Formats without a usual extension, such as ofExecutable and ofPropsOnly, give an empty text.
  for (const auto& e : extensions) EXPECT_EQ(e.Extension, ObjectFormatExtension(e.Format)) << e.Format;
}

// Each object's names, type and format come in one read, kept also where
// the device gives no name; a file's size and dates in one more, which
// GetFileData takes as read.
TEST_F(DeviceLayer, OneReadForTheNamesAndOneForTheSizeAndDates) {
  TDevice& d = *phone_.Device;
  const size_t nameless = d.AddFile(phone_.Camera, L"x.bin", "", 0);
  d.Objects[nameless].Name.reset();
  d.Objects[nameless].OriginalName.reset();
  TPortableDeviceManager manager;
  TPortableDeviceContent& c = Open(manager);
  // Drops the reads made while opening and listing, so that only those caused by the getters below
  // are counted.
  standin::ClearRecord();
  // The second round must cause no reads. Path() also visits the parents, so a parent that was not
  // kept would show up as an extra read.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < c.ObjectCount(); ++i) {
      TPortableDeviceObject* o = c.GetObject(i);
      o->DisplayName(), o->ObjectType(), o->ObjectExtension(), o->ParentID(), o->Path();
    }
  std::vector<std::vector<PROPERTYKEY>> reads = standin::Record().KeysRead;
  ASSERT_EQ(static_cast<size_t>(c.ObjectCount()), reads.size());
  // Five keys travel together in each read; fetching them singly would multiply the calls to the
  // device.
  EXPECT_THAT(reads, Each(testing::SizeIs(5u)));
  EXPECT_EQ(phone_.Id(nameless) + L".data", c.GetObjectByID(phone_.Id(nameless))->DisplayName());

  standin::ClearRecord();
  TPortableDeviceObject* jpg = c.GetObjectByID(phone_.Id(phone_.Jpg));
  const TObjectFileProps props = jpg->FileProps();
  EXPECT_EQ(9u, props.Size);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0), props.LastWriteTime);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0), props.CreationTime);
  TFileData data;
  // With props handed in, size and dates are not fetched again, and the file name comes from the
  // earlier read. The record below therefore still shows a single read, of three keys.
  ASSERT_EQ(S_OK, jpg->GetFileData(data, props, true));
  EXPECT_EQ(9, data.FileSize);
  EXPECT_EQ(L"a.jpg", data.FileName);
  EXPECT_TRUE(data.TimeStamps.Valid);
  reads = standin::Record().KeysRead;
  ASSERT_EQ(1u, reads.size());
  ASSERT_EQ(3u, reads[0].size());
  EXPECT_TRUE(std::any_of(reads[0].begin(), reads[0].end(),
                          [](const PROPERTYKEY& K) { return SameKey(K, WPD_OBJECT_DATE_MODIFIED); }));
}

TEST_F(DeviceLayer, ObjectByPathOverTwoStorages) {
  TPortableDeviceManager manager;
  TPortableDeviceContent& c = Open(manager);
  // Case is ignored in every element. Both storages hold DCIM\Camera, so the first element decides
  // which Camera is found.
  TPortableDeviceObject* camera = c.GetObjectByPath(L"phone\\dcim\\Camera");
  ASSERT_NE(nullptr, camera);
  EXPECT_EQ(phone_.Id(phone_.Camera), camera->ObjectID());
  EXPECT_EQ(c.GetObjectByID(phone_.Id(phone_.CardCamera))->Index(), c.GetObjectIndexByPath(L"Card\\DCIM\\Camera"));
  EXPECT_EQ(L"Card", c.GetRootObject(0)->DisplayName());
  EXPECT_EQ(L"Phone", c.GetRootObject(1)->DisplayName());
  EXPECT_EQ(nullptr, c.GetRootObject(2));
  // Not found is -1, also for an empty path, a leading backslash or a drive letter: the first
  // element must be the name of a storage.
  for (const wchar_t* missing : {L"Phone\\DCIM\\Nope", L"", L"\\Phone", L"C:\\Phone", L"Tablet\\DCIM"})
    EXPECT_EQ(-1, c.GetObjectIndexByPath(missing)) << testing::PrintToString(missing);
}

TEST_F(DeviceLayer, DeviceTextsAndClientInformation) {
  TPortableDeviceManager manager;
  ASSERT_EQ(1, manager.DeviceCount());
  EXPECT_EQ(L"Phone", manager.DeviceList().Data(0).FriendlyName);
  TPortableDevice* device = manager.GetDevice(0);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(L"Phone", device->DeviceName());
  EXPECT_EQ(L"Maker", device->Manufacturer());
  EXPECT_EQ(L"A phone", device->Description());
  // Opening the device has already caused reads, so the growth is measured. Firmware is fetched
  // when first asked for, not on opening.
  const size_t readsBefore = standin::Record().KeysRead.size();
  EXPECT_EQ(L"2.1", device->Firmware());
  // One key per read.
  const auto keys = standin::Record().KeysRead;
  ASSERT_EQ(readsBefore + 1, keys.size());
  ASSERT_EQ(1u, keys.back().size());
  EXPECT_TRUE(SameKey(WPD_DEVICE_FIRMWARE_VERSION, keys.back()[0]));
  EXPECT_EQ(L"M1", device->Model());
  EXPECT_EQ(L"MTP: 1.0", device->Protocol());
  EXPECT_EQ(L"SN7", device->SerialNumber());
  EXPECT_EQ(80u, device->PowerLevel());
  EXPECT_EQ(L"External", device->PowerSourceAsString());
  EXPECT_EQ(L"Phone", device->DeviceTypeAsString());
  EXPECT_EQ(L"Audio Recorder", DeviceTypeText(6));
  // Type 7 and power source 2 lie outside the known values and give an empty text rather than an
  // error.
  EXPECT_EQ(L"", DeviceTypeText(7));
  EXPECT_EQ(L"Battery", PowerSourceText(0));
  EXPECT_EQ(L"", PowerSourceText(2));

  const standin::TRecord r = standin::Record();
  EXPECT_THAT(r.Opened, ElementsAre(L"usb#phone"));
  ASSERT_EQ(5u, r.ClientInfo.size());
  // The record keeps values as text, so numbers are compared in decimal: 0x20000 is expected as
  // "131072".
  const struct {
    PROPERTYKEY Key;
    std::wstring Value;
  } expected[] = {{WPD_CLIENT_NAME, PortableDeviceClientName},
                  {WPD_CLIENT_MAJOR_VERSION, L"1"},
                  {WPD_CLIENT_MINOR_VERSION, L"0"},
                  {WPD_CLIENT_REVISION, L"4"},
                  {WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, std::to_wstring(0x20000)}};
  // Position matters here: the values are compared in the order in which the layer set them.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(SameKey(expected[i].Key, r.ClientInfo[i].first)) << i;
    EXPECT_EQ(expected[i].Value, r.ClientInfo[i].second);
  }
}

TEST_F(DeviceLayer, UnknownNameNoDeviceAndAFailingClose) {
  phone_.Device->NameUnreadable = true;
  phone_.Device->CloseError = E_FAIL;
  TPortableDeviceManager manager;
  // An unreadable name does not drop the device from the list; it gets a fixed text and can still
  // be opened.
  EXPECT_EQ(L"<Unknown device>", manager.DeviceList().Data(0).FriendlyName);
  EXPECT_NE(nullptr, manager.GetDevice(0));
  EXPECT_EQ(nullptr, manager.GetDevice(-1));  // closes the open one, failing close and all
  EXPECT_EQ(nullptr, manager.SelectedDevice());
  EXPECT_EQ(1, standin::Record().Closes);
  EXPECT_EQ(nullptr, manager.GetDeviceByName(L"Tablet"));
  // Device IDs are matched without regard to case, and the earlier failed close does not prevent
  // opening the device again.
  EXPECT_NE(nullptr, manager.GetDeviceByID(L"USB#PHONE"));
}

TEST(DeviceLayerResults, CheckResultText) {
  // S_FALSE is a success code, so only failing results may throw.
  EXPECT_NO_THROW(CheckResult(S_FALSE, L"X"));
  try {
    CheckResult(E_ACCESSDENIED, L"TPortableDevice.Create:IPortableDevice.Open");
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(E_ACCESSDENIED, e.ErrorCode);
    // The system's message depends on the Windows language, so the expected text is built with
    // SystemMessage instead of being written out.
    EXPECT_EQ(L"Error calling: TPortableDevice.Create:IPortableDevice.Open : " +
                  SystemMessage(static_cast<uint32_t>(E_ACCESSDENIED)) + L" (0x80070005)",
              e.Message);
  }
  // A code the system has no message for gets the fixed text, without the hexadecimal code in
  // brackets.
  EXPECT_EQ(L"Error calling: C : <Unknown error code>", CheckResultText(static_cast<HRESULT>(0xA0DE0001), L"C"));
  std::wstring path = L"Phone\\DCIM\\Camera", first;
  // Changes path in place: the first element moves to first, and the backslash after it is dropped
  // from both.
  CutFirstPathElement(path, first);
  EXPECT_EQ(L"Phone", first);
  EXPECT_EQ(L"DCIM\\Camera", path);
}

TEST_F(DeviceLayer, FileDataOfAFileAndAFolder) {
  // Smaller than the 9 bytes of a.jpg, so that a single read of the stream comes back short.
  phone_.Device->ReadSize = 3;
  TPortableDeviceManager manager;
  TPortableDeviceContent& c = Open(manager);
  TFileData data;
  TPortableDeviceObject* jpg = c.GetObjectByID(phone_.Id(phone_.Jpg));
  ASSERT_EQ(S_OK, jpg->GetFileData(data, true));
  EXPECT_EQ(L"a.jpg", data.FileName);
  EXPECT_EQ(L"", data.FullPath);
  EXPECT_EQ(9, data.FileSize);
  // 0x80 is the Windows attribute for a normal file; the folder below has 0x10, directory.
  EXPECT_EQ(0x80u, data.FileAttr);
  EXPECT_EQ(4096u, data.StreamData.BufferSize);
  // The device's local time, as UTC.
  SYSTEMTIME local = DateTimeToSystemTime(EncodeDateTime(2024, 3, 5, 10, 30, 0, 0)), utc;
  // A null zone means the computer's current one, so the expected time holds in whichever zone the
  // test runs.
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  FILETIME expected;
  SystemTimeToFileTime(&utc, &expected);
  ASSERT_TRUE(data.TimeStamps.Valid);
  EXPECT_EQ(0, CompareFileTime(&expected, &data.TimeStamps.LastWriteTime));
  // The access time is filled with the same value as the write time.
  EXPECT_EQ(0, CompareFileTime(&expected, &data.TimeStamps.LastAccessTime));
  std::string got(16, '\0');
  ULONG n = 0;
  ASSERT_NE(nullptr, data.StreamData.FileStream.Get());
  data.StreamData.FileStream->Read(got.data(), 16, &n);
  // Sixteen bytes were asked for and 3 arrived; callers have to go by the returned count and read
  // on until the end.
  EXPECT_EQ(3u, n);  // at most ReadSize per read
  EXPECT_EQ("jpe", got.substr(0, n));

  const standin::TRecord r = standin::Record();
  ASSERT_EQ(1u, r.Resources.size());
  EXPECT_EQ(phone_.Id(phone_.Jpg), r.Resources[0].ObjectId);
  EXPECT_TRUE(SameKey(WPD_RESOURCE_DEFAULT, r.Resources[0].Key));
  EXPECT_EQ(static_cast<DWORD>(STGM_READ), r.Resources[0].Mode);

  // data still holds the stream of a.jpg from above, so this also checks that a call for a folder
  // clears it.
  ASSERT_EQ(S_OK, c.GetObjectByID(phone_.Id(phone_.Camera))->GetFileData(data, true));
  EXPECT_EQ(0x10u, data.FileAttr);
  EXPECT_EQ(nullptr, data.StreamData.FileStream.Get());
  EXPECT_FALSE(jpg->CanWriteProperty(opLastWriteTime));
}

TEST_F(DeviceLayer, ACyclicDeviceEnds) {
  // Camera reports its storage as a child once more.
  phone_.Device->AddChildLink(phone_.Camera, phone_.Phone);
  // Parent ids that run in a circle.
  phone_.Device->Objects[phone_.Dcim].ParentId = phone_.Id(phone_.Camera);
  TPortableDeviceManager manager;
  TPortableDeviceContent& c = Open(manager, false);
  // An object met a second time is not added again; it goes to the error list under its own ID,
  // and Refresh reports an incomplete listing.
  EXPECT_EQ(static_cast<int>(phone_.Device->Objects.size()), c.ObjectCount());
  ASSERT_EQ(1, c.ErrorObjects().Count());
  EXPECT_EQ(phone_.Id(phone_.Phone), c.ErrorObjects().ObjectID(0));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CIRCULAR_DEPENDENCY), c.ErrorObjects().GetErrorCode(0));
  TPortableDeviceObject* camera = c.GetObjectByID(phone_.Id(phone_.Camera));
  EXPECT_EQ(1, camera->ChildCount());  // a.jpg only
  const std::wstring path = camera->Path();
  // Only the last element, 6 characters, is certain, as the part before it depends on where the
  // walk round the circle stops.
  EXPECT_EQ(L"Camera", path.substr(path.size() - 6));
  // The number of objects bounds the walk, so the path cannot have more separators than that.
  EXPECT_LE(std::count(path.begin(), path.end(), L'\\'), c.ObjectCount());
}

}  // namespace
