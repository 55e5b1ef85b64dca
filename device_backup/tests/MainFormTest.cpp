// Ferrowen's window over the stand-in device in memory: the device list and
// its log, the tree (filled once, picked in click order), the file list and
// its sorting, the job controls, the task buttons and a run.
#include "platform/rtl/Win.h"
#include "device_backup/ui/MainForm.h"
#include "device_backup/ui/FilterDlg.h"
#include "device_backup/tests/BackupFixture.h"
#include "foundation/InitProg.h"
#include "foundation/NumberUtils.h"
#include "foundation/ui/PlaceHolderDlg.h"
#include "foundation/ui/SelectListDlg.h"
#include "foundation/ui/StyleUtils.h"
#include "foundation/ui/WinPlacement.h"
#include "platform/forms/tests/Snapshot.h"
#include "tools/standin-device/StandinDevice.h"
#include "tools/testsupport/Layout.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::TScopedHook;

// ---- rules without a window ----

TEST(DeviceView, TimeSlotControlsByMode) {
  const struct {
    TTimeMode Mode;
    TTimeSlotControls Shown;
  } cases[] = {
      {tmAll, {}},
      {tmNewer, {true, false, false, false, false}},
      {tmOlder, {false, true, false, false, false}},
      {tmSpan, {true, true, true, false, false}},
      {tmToday, {true, false, false, false, true}},
      {tmLastDays, {false, false, false, true, false}},
      {tmPrevDays, {false, false, false, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeSlotControls(c.Mode), c.Shown) << c.Mode;
}

TEST(DeviceView, PickerFormatsByLocale) {
  EXPECT_EQ(LocalePickerDateFormat(L"en-US"), L"MM/dd/yyyy");
  EXPECT_EQ(LocalePickerDateFormat(L"de-DE"), L"dd.MM.yyyy");
  EXPECT_EQ(LocalePickerDateFormat(L"ja-JP"), L"yyyy-MM-dd");
  EXPECT_EQ(LocalePickerTimeFormat(L"en-US"), L"hh:mm tt");
  EXPECT_EQ(LocalePickerTimeFormat(L"de-DE"), L"HH:mm");
}

TEST(DeviceView, FileImagesByContentType) {
  const struct {
    TContentType Type;
    int Image;
  } cases[] = {{ctImage, 8},     {ctDocument, 3},      {ctContact, 7},       {ctAudio, 9},
               {ctVideo, 10},    {ctTelevision, 11},   {ctPlayList, 12},     {ctMemo, 5},
               {ctEmail, 13},    {ctProgram, 14},      {ctGenericFile, 15},  {ctCalendar, 16},
               {ctGenericMessage, 4}, {ctTypeCertificate, 6}, {ctMediaCast, 17}, {ctFolder, -1},
               {ctUnspecified, -1}, {ctAppointment, -1}};
  for (const auto& c : cases) EXPECT_EQ(FileImageIndex(c.Type), c.Image) << c.Type;
}

TEST(DeviceView, SortTagsAndHeaderImages) {
  int tag = fcName;
  tag = NextSortTag(tag, fcSize);
  EXPECT_EQ(tag, fcSize | SortDescending);
  EXPECT_EQ(SortHeaderImage(tag, fcSize), 1);
  EXPECT_EQ(SortHeaderImage(tag, fcName), -1);
  tag = NextSortTag(tag, fcSize);
  EXPECT_EQ(tag, fcSize);
  EXPECT_EQ(SortHeaderImage(tag, fcSize), 0);
  EXPECT_EQ(NextSortTag(tag, fcName), fcName);
  EXPECT_EQ(NextSortTag(fcName, fcName), fcName | SortDescending);
  EXPECT_EQ(NextSortTag(fcName, fcDate), fcDate | SortDescending);
  EXPECT_LT(CompareFileRows(fcSize | SortDescending, L"2 MiB", L"900 KiB"), 0);
  EXPECT_GT(CompareFileRows(fcSize, L"2 MiB", L"900 KiB"), 0);
  EXPECT_LT(CompareFileRows(fcName, L"alpha", L"Beta"), 0);
}

TEST(DeviceView, DatePairAndSummary) {
  TTimePeriod p;
  p.Dat1 = EncodeDate(2024, 3, 10);
  p.Dat2 = EncodeDate(2024, 3, 5);
  FromDateChanged(p);
  EXPECT_EQ(p.Dat2, EncodeDate(2024, 3, 11));
  p.Dat2 = EncodeDate(2024, 3, 1);
  ToDateChanged(p);
  EXPECT_EQ(p.Dat1, EncodeDate(2024, 3, 1));
  EXPECT_EQ(FilterSummary(fmOff, L"*.jpg"), L"All files");
  EXPECT_EQ(FilterSummary(fmInclude, L"*.jpg"), L"only *.jpg");
  EXPECT_EQ(FilterSummary(fmExclude, L"*.jpg"), L"all except *.jpg");
}

// ---- the window ----

std::shared_ptr<standin::TDevice> Phone() {
  auto d = std::make_shared<standin::TDevice>(L"USB\\PHONE1", L"Phone");
  d->Manufacturer = L"Maker";
  d->Description = L"A phone";
  d->Firmware = L"1.2";
  d->PowerSource = 0;
  d->PowerLevel = 80;
  const size_t storage = d->AddStorage(L"Internal");
  const size_t sd = d->AddStorage(L"Card");
  const size_t dcim = d->AddFolder(storage, L"DCIM");
  d->AddFolder(dcim, L"Zeta");
  const size_t camera = d->AddFolder(dcim, L"Camera");
  d->AddFolder(storage, L"Music");
  d->AddFolder(sd, L"Docs");
  const double day = EncodeDate(2024, 3, 1);
  d->AddFile(camera, L"b.jpg", std::string(3000, 'b'), day + 0.5);
  d->AddFile(camera, L"a.jpg", std::string(100, 'a'), day + 1.5);
  d->AddFile(camera, L"c.mp3", std::string(2000000, 'c'), day - 3);
  d->AddFile(dcim, L"note.txt", "x", day);
  return d;
}

// The window's reports with a step of the test whenever the run waits, and
// whenever the log changed.
struct TSteppedReports : TDeviceScreenReports {
  using TDeviceScreenReports::TDeviceScreenReports;
  void KeepResponsive() override {
    TDeviceScreenReports::KeepResponsive();
    if (OnWait) OnWait();
  }
  void LogChanged() override {
    TDeviceScreenReports::LogChanged();
    if (OnLog) OnLog();
  }
  std::function<void()> OnWait, OnLog;
};

class MainFormTest : public testing::Test {
 protected:
  void Make(std::vector<std::shared_ptr<standin::TDevice>> Devices) {
    stepped_.reset();
    form_.reset();
    scope_.reset();
    scope_ = std::make_unique<testsupport::TStandinScope>(std::move(Devices));
    form_ = MakeForm<TMainForm>();
    TMainForm& f = *form_;
    f.Backup.SettingsDir = dir_.Path() + L"\\";
    f.Backup.IniName = dir_ / L"Ferrowen.ini";
    f.Backup.TaskDir = dir_.Path() + L"\\";
    f.Backup.DesktopDir = dir_ / L"desktop";
    f.Backup.Job = DefaultDeviceJob(EncodeDate(2024, 3, 5));
    f.Backup.Job.Destination = dir_ / L"dest";
    f.Show();
    f.tmStart->SetEnabled(false);
    f.LoadDeviceList(L"");
    f.ShowJob();
    Application->ProcessMessages();
  }
  TMainForm& F() { return *form_; }
  // The phone's tree, nothing picked, opened down to Internal\DCIM.
  void OpenPhoneDownToDcim() {
    Make({Phone()});
    F().SelectDevice(0, false);
    bool allow = true;
    F().tvObjectsExpanding(F().tvObjects, Node({L"Internal"}), allow);
    Node({L"Internal"})->Expand();
    F().tvObjectsExpanding(F().tvObjects, Node({L"Internal", L"DCIM"}), allow);
    Node({L"Internal", L"DCIM"})->Expand();
    Application->ProcessMessages();
  }
  TTreeNode* Node(std::initializer_list<const wchar_t*> Path) {
    TTreeNode* n = F().tvObjects->TopItem(0);
    for (const wchar_t* name : Path) {
      TTreeNode* next = nullptr;
      for (int i = 0; n && i < n->Count(); ++i)
        if (n->Item(i)->Text() == name) next = n->Item(i);
      n = next;
    }
    return n;
  }
  void Click(TTreeNode* Node, WPARAM Keys) {
    ASSERT_NE(Node, nullptr);
    const TRect r = Node->DisplayRect();
    const LPARAM at = MAKELPARAM(r.Left + 4, (r.Top + r.Bottom) / 2);
    SendMessageW(F().tvObjects->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | Keys, at);
    SendMessageW(F().tvObjects->Handle(), WM_LBUTTONUP, Keys, at);
    Application->ProcessMessages();
  }
  // A plain click as the user makes it: the control's own handling follows
  // the button until it is released, so both come through the queue.
  void PlainClick(TTreeNode* Node) {
    ASSERT_NE(Node, nullptr);
    const TRect r = Node->DisplayRect();
    const LPARAM at = MAKELPARAM(r.Left + 4, (r.Top + r.Bottom) / 2);
    PostMessageW(F().tvObjects->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(F().tvObjects->Handle(), WM_LBUTTONUP, 0, at);
    for (int i = 0; i < 100 && F().tvObjects->Selected() != Node; ++i) Application->ProcessMessages();
    ASSERT_EQ(F().tvObjects->Selected(), Node);
  }
  // The tree takes the focus first: an unfocused tree selects its first
  // node when it gets it.
  void FocusTree() {
    F().tvObjects->SetFocus();
    Application->ProcessMessages();
    F().tvObjects->ClearSelection();
  }
  std::vector<std::wstring> Names(TTreeNode* Node) {
    std::vector<std::wstring> v;
    for (int i = 0; i < Node->Count(); ++i) v.push_back(Node->Item(i)->Text());
    return v;
  }
  // The sort image of each header column of the file list; -1: none.
  std::vector<int> HeaderImages() {
    HWND header = reinterpret_cast<HWND>(F().lvFiles->Perform(LVM_GETHEADER));
    std::vector<int> v;
    for (int i = 0; i < F().lvFiles->ColumnCount(); ++i) {
      HDITEMW h{};
      h.mask = HDI_FORMAT | HDI_IMAGE;
      SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&h));
      v.push_back(h.fmt & HDF_IMAGE ? h.iImage : -1);
    }
    return v;
  }
  std::vector<std::wstring> FileColumn(int Column) {
    std::vector<std::wstring> v;
    for (int i = 0; i < F().lvFiles->ItemCount(); ++i)
      v.push_back(Column == 0 ? F().lvFiles->Item(i)->Caption() : F().lvFiles->Item(i)->SubItem(Column - 1));
    return v;
  }

  // The window's reports, with the test's steps, for Backup.
  TSteppedReports& Stepped() {
    stepped_ = std::make_unique<TSteppedReports>(F());
    F().Backup.SetReports(stepped_.get());
    return *stepped_;
  }

  // The window's boxes; questions answered Yes.
  testsupport::TRecorder reports_{raYes};
  testsupport::TFixedFormats formats_;
  TempDir dir_;
  std::unique_ptr<testsupport::TStandinScope> scope_;
  TFormPtr<TMainForm> form_;
  std::unique_ptr<TSteppedReports> stepped_;
};

TEST_F(MainFormTest, DeviceCountsInTheLog) {
  Make({});
  EXPECT_EQ(F().Backup.Log.back(), L"    No portable device found");
  EXPECT_EQ(F().tvObjects->TopCount(), 0);
  EXPECT_EQ(F().lbDevices->Items.Count(), 0);
  form_.reset();
  auto unreadable = std::make_shared<standin::TDevice>(L"USB\\X", L"X");
  unreadable->NameUnreadable = true;
  Make({Phone(), unreadable});
  EXPECT_EQ(F().Backup.Log.back(), L"    2 portable devices found");
  ASSERT_EQ(F().lbDevices->Items.Count(), 2);
  EXPECT_EQ(F().lbDevices->Items[1], L"<Unknown device>");
}

TEST_F(MainFormTest, DeviceGroupAndTree) {
  Make({Phone()});
  EXPECT_EQ(F().Backup.Log.back(), L"    1 portable device found");
  F().lbDevices->SetItemIndex(0);
  F().lbDevicesClick(nullptr);
  EXPECT_EQ(F().gbDevice->Caption(), L"Phone");
  EXPECT_EQ(F().laManu->Caption(), L"Maker");
  EXPECT_EQ(F().laDesc->Caption(), L"A phone");
  EXPECT_EQ(F().laFirmware->Caption(), L"1.2");
  EXPECT_NE(F().laPower->Caption().find(L" (80%)"), std::wstring::npos);
  EXPECT_FALSE(F().imgWarning->Visible());
  // The device's storages are selected, in tree order.
  EXPECT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal", L"Card"}));
  // Filled once on first expansion, sorted.
  TTreeNode* internal = Node({L"Internal"});
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->Count(), 0);
  internal->Expand();
  bool allow = true;
  F().tvObjectsExpanding(F().tvObjects, internal, allow);
  EXPECT_EQ(Names(internal), (std::vector<std::wstring>{L"DCIM", L"Music"}));
  TTreeNode* dcim = Node({L"Internal", L"DCIM"});
  F().tvObjectsExpanding(F().tvObjects, dcim, allow);
  dcim->Expand();
  EXPECT_EQ(Names(dcim), (std::vector<std::wstring>{L"Camera", L"Zeta"}));
}

TEST_F(MainFormTest, CtrlAndShiftClicksGiveFoldersInClickOrder) {
  OpenPhoneDownToDcim();
  FocusTree();
  Click(Node({L"Internal", L"Music"}), MK_CONTROL);
  Click(Node({L"Internal", L"DCIM", L"Camera"}), MK_CONTROL);
  Click(Node({L"Card"}), MK_CONTROL);
  EXPECT_EQ(F().SelectedFolders(),
            (std::vector<std::wstring>{L"Internal\\Music", L"Internal\\DCIM\\Camera", L"Card"}));
  // Collapsing and expanding again keeps the selection and the children.
  TTreeNode* dcim = Node({L"Internal", L"DCIM"});
  bool allow = true;
  dcim->Collapse();
  F().tvObjectsExpanding(F().tvObjects, dcim, allow);
  dcim->Expand();
  EXPECT_EQ(F().SelectedFolders(),
            (std::vector<std::wstring>{L"Internal\\Music", L"Internal\\DCIM\\Camera", L"Card"}));
  // Ctrl on a picked one drops it; Shift takes the range from the anchor.
  Click(Node({L"Internal", L"Music"}), MK_CONTROL);
  EXPECT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal\\DCIM\\Camera", L"Card"}));
  Click(Node({L"Internal", L"DCIM", L"Zeta"}), MK_SHIFT);
  EXPECT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal\\DCIM\\Zeta", L"Internal\\Music"}));
}

TEST_F(MainFormTest, FileImagesEachInTheirOwnCell) {
  Make({});
  const TImageList& list = *F().imlFiles;
  ASSERT_EQ(list.Count(), 18);
  TBitmap b;
  auto pixel = [&](int Index, int X, int Y) {
    EXPECT_TRUE(list.GetBitmap(Index, b));
    GdiFlush();
    return b.Pixels()[Y * 16 + X] & 0xFFFFFF;
  };
  const uint32_t grey = 0x606060, background = pixel(0, 0, 0);
  EXPECT_NE(background, 0xFF00FFu) << "the key colour is transparent";
  // The arrows: wide at the bottom (ascending) or at the top (descending).
  EXPECT_EQ(pixel(0, 5, 9), grey);
  EXPECT_EQ(pixel(0, 5, 7), background);
  EXPECT_EQ(pixel(1, 5, 7), grey);
  EXPECT_EQ(pixel(1, 5, 9), background);
  EXPECT_EQ(pixel(2, 8, 8), 0xF0C850u);  // folder
  // The content types: a white page with a band of each one's colour.
  EXPECT_EQ(pixel(3, 8, 6), 0x285AC8u);
  EXPECT_EQ(pixel(3, 3, 12), 0xFFFFFFu);
  EXPECT_EQ(pixel(17, 8, 6), 0x1EAA82u);
  EXPECT_EQ(pixel(17, 0, 0), background);
}

TEST_F(MainFormTest, FileListSortsByColumn) {
  Make({Phone()});
  F().SelectDevice(0, false);
  TPortableDeviceObject* camera = F().Backup.Device()->Content()->GetObjectByPath(L"Internal\\DCIM\\Camera");
  ASSERT_NE(camera, nullptr);
  F().ShowFolderFiles(camera->Index());
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.mp3"}));
  EXPECT_EQ(F().lvFiles->Item(0)->SubItem(0), L"02.03.2024 12:00:00");
  EXPECT_EQ(F().lvFiles->Item(0)->ImageIndex(), 8);
  EXPECT_EQ(F().lvFiles->Item(2)->ImageIndex(), 9);
  EXPECT_EQ(FileColumn(2), (std::vector<std::wstring>{FormatByteSize(false, true, L'\0', 100),
                                                      FormatByteSize(false, true, L'\0', 3000),
                                                      FormatByteSize(false, true, L'\0', 2000000)}));
  F().lvFilesColumnClick(nullptr, fcSize);
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"c.mp3", L"b.jpg", L"a.jpg"}));
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, -1, 1}));
  F().lvFilesColumnClick(nullptr, fcSize);
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.mp3"}));
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, -1, 0}));
  F().lvFilesColumnClick(nullptr, fcDate);
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.mp3"}));
  EXPECT_EQ(HeaderImages(), (std::vector<int>{-1, 1, -1}));
  F().lvFilesColumnClick(nullptr, fcName);
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.mp3"}));
  EXPECT_EQ(HeaderImages(), (std::vector<int>{0, -1, -1}));
  F().lvFilesColumnClick(nullptr, fcName);
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"c.mp3", L"b.jpg", L"a.jpg"}));
  EXPECT_EQ(HeaderImages(), (std::vector<int>{1, -1, -1}));
}

// A click on a folder shows that folder's files, not those of the folder
// clicked before.
TEST_F(MainFormTest, ClickShowsTheClickedFoldersFiles) {
  OpenPhoneDownToDcim();
  PlainClick(Node({L"Internal", L"DCIM", L"Camera"}));
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.mp3"}));
  PlainClick(Node({L"Internal", L"DCIM"}));
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{L"note.txt"}));
  PlainClick(Node({L"Internal", L"Music"}));
  EXPECT_EQ(FileColumn(0), (std::vector<std::wstring>{}));
  EXPECT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal\\Music"}));
}

TEST_F(MainFormTest, CompressionControlsAndPanelHeight) {
  Make({});
  F().cbComp->SetChecked(true);
  F().cbZipComp->SetChecked(true);
  EXPECT_TRUE(F().cbZipComp->Visible());
  const int full = F().paFileProc->Height();
  F().cbComp->SetChecked(false);
  EXPECT_FALSE(F().cbZipComp->Visible());
  EXPECT_FALSE(F().cbZipComp->Checked());
  EXPECT_FALSE(F().NoCompList->Visible());
  EXPECT_LT(F().paFileProc->Height(), full);
  EXPECT_EQ(F().paFileProc->Height(), F().gbTimeSlot->Top() + F().gbTimeSlot->Height());
}

// A control that a mode has not needed yet is not made.
bool Shown(const TControl* C) { return C && C->Visible(); }

TEST_F(MainFormTest, TimeSlotModesShowTheirControls) {
  Make({});
  for (int mode = tmAll; mode <= tmPrevDays; ++mode) {
    SCOPED_TRACE(mode);
    F().cbTimeSlot->SetItemIndex(mode);
    F().cbTimeSlotCloseUp(F().cbTimeSlot);
    const TTimeSlotControls want = TimeSlotControls(static_cast<TTimeMode>(mode));
    EXPECT_EQ(Shown(F().FromDate), want.FromDate);
    EXPECT_EQ(Shown(F().ToDate), want.ToDate);
    EXPECT_EQ(Shown(F().lbFrom), want.FromTo);
    EXPECT_EQ(Shown(F().lbTo), want.FromTo);
    EXPECT_EQ(Shown(F().reDays), want.Days);
    EXPECT_EQ(Shown(F().lbDays), want.Days);
    if (F().FromDate) EXPECT_EQ(F().FromDate->Kind(), want.FromIsTime ? dtkTime : dtkDate);
    EXPECT_EQ(F().Backup.Job.TimePeriod.Mode, mode);
  }
}

// The controls that compression and each time slot mode make when first
// needed, made on a form already at 192 dpi (twice the design: no rounding),
// come out as on a form that made them at 96 dpi and was scaled after: place,
// size, font, text, visibility and their order among their siblings (the
// tab order); their texts in the language of the form's.
TEST_F(MainFormTest, ControlsMadeWhenNeededMatchThoseScaledWithTheForm) {
  struct TShape {
    TRect Bounds;
    int FontHeight = 0;
    std::wstring Caption;
    bool Visible = false;
  };
  struct TPicture {
    std::vector<std::pair<std::string, TShape>> Shapes;
    std::vector<std::string> Order;  // the panel's and the time slot group's children, by name
  };
  const testsupport::TLayoutCase at192{.Ppi = 192};
  auto picture = [this] {
    const std::pair<const char*, TControl*> named[] = {
        {"cbComp", F().cbComp},   {"cbZipComp", F().cbZipComp}, {"lbComp", F().lbComp},
        {"NoCompList", F().NoCompList}, {"bbNoComp", F().bbNoComp}, {"gbFilter", F().gbFilter},
        {"gbTimeSlot", F().gbTimeSlot}, {"cbTimeSlot", F().cbTimeSlot}, {"lbFrom", F().lbFrom},
        {"lbTo", F().lbTo},       {"FromDate", F().FromDate},   {"ToDate", F().ToDate},
        {"reDays", F().reDays},   {"udDays", F().udDays},       {"lbDays", F().lbDays}};
    TPicture p;
    for (const auto& [name, c] : named)
      if (c) p.Shapes.push_back({name, {c->BoundsRect(), c->Font().Height, c->Caption(), c->Visible()}});
    for (const TControl* parent : {static_cast<TControl*>(F().paFileProc), static_cast<TControl*>(F().gbTimeSlot)})
      for (HWND w = GetWindow(parent->Handle(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        for (const auto& [name, c] : named)
          if (c && c->Handle() == w) p.Order.push_back(name);
    return p;
  };
  struct TLanguageBack {
    std::wstring Language = GetCurrentLanguage();
    ~TLanguageBack() { UseLanguage(Language); }
  } back;
  UseLanguage(L"de");
  for (int mode = tmAll; mode <= tmPrevDays; ++mode) {
    SCOPED_TRACE(mode);
    Make({});
    F().Backup.Job.Compress = true;
    F().Backup.Job.TimePeriod.Mode = static_cast<TTimeMode>(mode);
    F().ShowJob();
    at192.Scale(F());
    const TPicture started = picture();
    Make({});
    at192.Scale(F());
    F().cbComp->SetChecked(true);
    F().cbTimeSlot->SetItemIndex(mode);
    F().cbTimeSlotCloseUp(F().cbTimeSlot);
    const TPicture late = picture();
    EXPECT_EQ(late.Order, started.Order);
    ASSERT_EQ(late.Shapes.size(), started.Shapes.size());
    for (size_t i = 0; i < late.Shapes.size(); ++i) {
      SCOPED_TRACE(late.Shapes[i].first);
      EXPECT_EQ(late.Shapes[i].first, started.Shapes[i].first);
      EXPECT_EQ(late.Shapes[i].second.Bounds, started.Shapes[i].second.Bounds);
      EXPECT_EQ(late.Shapes[i].second.FontHeight, started.Shapes[i].second.FontHeight);
      EXPECT_EQ(late.Shapes[i].second.Caption, started.Shapes[i].second.Caption);
      EXPECT_EQ(late.Shapes[i].second.Visible, started.Shapes[i].second.Visible);
    }
    EXPECT_EQ(F().cbZipComp->Caption(), L"als Zip");
    if (F().lbDays) EXPECT_EQ(F().lbDays->Caption(), L"Tage");
  }
  // Made in the reverse of their order, they still take their places in it.
  Make({});
  for (int mode = tmPrevDays; mode >= tmAll; --mode) {
    F().cbTimeSlot->SetItemIndex(mode);
    F().cbTimeSlotCloseUp(F().cbTimeSlot);
  }
  F().cbComp->SetChecked(true);
  EXPECT_EQ(picture().Order,
            (std::vector<std::string>{"gbFilter", "cbComp", "cbZipComp", "gbTimeSlot", "lbComp", "NoCompList",
                                      "bbNoComp", "cbTimeSlot", "lbFrom", "lbTo", "FromDate", "ToDate", "reDays",
                                      "udDays", "lbDays"}));
}

// "Today from" turns FromDate into a time picker in the user's time format
// (the rule per locale is tested above), back to a date picker after.
TEST_F(MainFormTest, TodayFromShowsATimePicker) {
  Make({});
  F().Backup.Job.TimePeriod.DayTime = (18 * 60 + 30) / 1440.0;
  F().ShowJob();
  F().cbTimeSlot->SetItemIndex(tmToday);
  F().cbTimeSlotCloseUp(F().cbTimeSlot);
  ASSERT_EQ(F().FromDate->Kind(), dtkTime);
  EXPECT_EQ(GetWindowLongPtrW(F().FromDate->Handle(), GWL_STYLE) & DTS_TIMEFORMAT, DTS_TIMEFORMAT);
  wchar_t text[32] = {};
  GetWindowTextW(F().FromDate->Handle(), text, 32);
  const std::wstring format = LocalePickerTimeFormat();
  EXPECT_EQ(std::wstring(text), format == L"HH:mm" ? L"18:30" : L"06:30 PM") << testing::PrintToString(format);
  F().cbTimeSlot->SetItemIndex(tmNewer);
  F().cbTimeSlotCloseUp(F().cbTimeSlot);
  EXPECT_EQ(F().FromDate->Kind(), dtkDate);
  EXPECT_EQ(F().Backup.Job.TimePeriod.DayTime, (18 * 60 + 30) / 1440.0);
}

TEST_F(MainFormTest, ToDateBeforeFromDateIsMoved) {
  Make({});
  F().cbTimeSlot->SetItemIndex(tmSpan);
  F().cbTimeSlotCloseUp(F().cbTimeSlot);
  F().ToDate->SetDateTime(EncodeDate(2024, 3, 1));
  F().FromDate->SetDateTime(EncodeDate(2024, 3, 10));
  F().FromDateChange(F().FromDate);
  EXPECT_EQ(std::floor(F().ToDate->DateTime()), EncodeDate(2024, 3, 11));
  F().ToDate->SetDateTime(EncodeDate(2024, 3, 4));
  F().ToDateChange(F().ToDate);
  EXPECT_EQ(std::floor(F().FromDate->DateTime()), EncodeDate(2024, 3, 4));
  EXPECT_EQ(F().Backup.Job.TimePeriod.Dat1, EncodeDate(2024, 3, 4));
}

// The placeholder dialog itself, answered in its modal loop: the caret
// kept when the destination lost the focus is where the placeholder goes.
TEST_F(MainFormTest, PlaceholderFromTheDialogAtTheKeptCaret) {
  Make({});
  F().edDestDir->SetText(L"D:\\Backup\\x");
  F().edDestDir->Perform(CB_SETEDITSEL, 0, MAKELPARAM(10, 10));
  F().edDestDir->OnExit(F().edDestDir);
  std::wstring offered;
  PushModalHandler([&](TForm& D) {
    auto& d = dynamic_cast<TPlaceHolderDialog&>(D);
    EXPECT_EQ(d.ActivePage(), ppPortable);
    d.PortablePlaceholderRG->SetItemIndex(0);
    offered = PlaceHolderOf(ppPortable, 0, 0);
    d.btOk->Click();
  });
  F().bbPhDir->Click();
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(F().edDestDir->Text(), L"D:\\Backup\\" + offered + L"x");
  EXPECT_EQ(F().Backup.Job.Destination, F().edDestDir->Text());
}

TEST_F(MainFormTest, PlaceholderAtKeptCaretOrAtTheEnd) {
  Make({});
  std::wstring start;
  F().PickPlaceholder = [](TPoint, std::wstring& P) {
    P = L"%date%";
    return true;
  };
  F().edDestDir->SetText(L"D:\\Backup\\x");
  F().edDestDir->Tag = 0;
  F().bbPhDir->Click();
  EXPECT_EQ(F().edDestDir->Text(), L"D:\\Backup\\x%date%");
  F().edDestDir->SetText(L"D:\\Backup\\x");
  F().edDestDir->Tag = 11;  // caret after "D:\Backup\"
  F().bbPhDir->Click();
  EXPECT_EQ(F().edDestDir->Text(), L"D:\\Backup\\%date%x");
  EXPECT_EQ(F().Backup.Job.Destination, L"D:\\Backup\\%date%x");
  // The folder picker starts before the first placeholder.
  F().PickDirectory = [&](const std::wstring& Title, std::wstring& Dir) {
    start = Dir;
    EXPECT_EQ(Title, L"Select destination directory");
    Dir = dir_ / L"chosen";
    return true;
  };
  const std::wstring base = dir_.Path() + L"\\";
  F().edDestDir->SetText(base + L"%device%\\x");
  F().bbDestDir->Click();
  EXPECT_EQ(start, base);
  EXPECT_EQ(F().edDestDir->Text(), dir_ / L"chosen");
  EXPECT_EQ(F().edDestDir->Items[0], dir_ / L"chosen");
}

TEST_F(MainFormTest, EmptiedExtensionListAndReset) {
  Make({});
  PushModalHandler([](TForm& L) {
    auto& list = dynamic_cast<TSelectFromListDialog&>(L);
    list.lbxStringList->Items.Clear();
    list.btnOk->Click();
  });
  // The list's button shows with compression.
  F().cbComp->SetChecked(true);
  F().bbNoComp->Click();
  EXPECT_TRUE(F().Backup.Job.NoCompTypes.empty());
  ASSERT_EQ(F().NoCompList->Items.Count(), 1);
  EXPECT_EQ(F().NoCompList->Items[0], L"<ohne>");
  // Reset after confirmation.
  F().rgOverwrite->SetItemIndex(2);
  F().cbComp->SetChecked(true);
  reports_.DefaultAnswer = raNo;
  F().bbReset->Click();
  EXPECT_EQ(F().rgOverwrite->ItemIndex(), 2);
  reports_.DefaultAnswer = raYes;
  F().bbReset->Click();
  ASSERT_EQ(reports_.Reports.size(), 2u);
  EXPECT_EQ(reports_.Reports[1].Text, L"Reset to default configuration?");
  EXPECT_EQ(F().rgOverwrite->ItemIndex(), 0);
  EXPECT_FALSE(F().cbComp->Checked());
}

// "Info": the program's name, version and date, and the version of the
// main program when it is found.
TEST_F(MainFormTest, InfoNamesTheProgramAndTheMainProgram) {
  Make({});
  F().QvPath = testsupport::ExeFolder() + L"\\Ferrowen.exe";
  F().bbInfo->Click();
  ASSERT_EQ(reports_.Reports.size(), 1u);
  const std::wstring& text = reports_.Reports[0].Text;
  EXPECT_NE(text.find(ProgramVersionInfo.Version), std::wstring::npos) << testing::PrintToString(text);
  EXPECT_NE(text.find(L"Part of program package:\r\nFerrowen"), std::wstring::npos) << testing::PrintToString(text);
}

// F1 on any control, and the help button, open the program's help topic.
TEST_F(MainFormTest, F1AndTheHelpButtonOpenTheHelpTopic) {
  Make({Phone()});
  std::vector<std::wstring> topics;
  F().ShowHelp = [&](const std::wstring& Topic) { topics.push_back(Topic); };
  for (TControl* c : {static_cast<TControl*>(F().tvObjects), static_cast<TControl*>(F().edDestDir),
                      static_cast<TControl*>(F().bbStart)}) {
    PostMessageW(c->Handle(), WM_KEYDOWN, VK_F1, 0);
    Application->ProcessMessages();
  }
  F().bbHelp->Click();
  EXPECT_EQ(std::vector<std::wstring>(4, L"qv-device.html"), topics);
}

TEST_F(MainFormTest, FilterButtonShowsTheSummary) {
  Make({});
  PushModalHandler([](TForm& D) {
    auto& d = dynamic_cast<TFilterDialog&>(D);
    EXPECT_EQ(d.Caption(), L"Filter for filenames");
    d.ExcMaskBtn->SetChecked(true);
    d.cbFilter->SetText(L"*.tmp");
    d.OKBtn->Click();
  });
  F().FilterBtn->Click();
  EXPECT_EQ(F().edFilterMask->Text(), L"all except *.tmp");
  EXPECT_FALSE(F().lbRegular->Visible());
  EXPECT_EQ(F().Backup.Job.Filter, L"*.tmp");
  EXPECT_EQ(F().Backup.Job.FilterMode, fmExclude);
}

TEST_F(MainFormTest, TaskButtonsAndEditStatus) {
  Make({Phone()});
  F().SelectDevice(0, true);
  std::vector<std::wstring> titles, filters;
  const std::wstring task = dir_ / L"job.fwj";
  TScopedHook dialogs(TCommonDialog::ExecuteHook, [&](TCommonDialog& D) {
    titles.push_back(D.Title);
    auto& file = dynamic_cast<TOpenDialog&>(D);
    filters.push_back(file.Filter);
    EXPECT_EQ(file.DefaultExt, L"fwj");
    EXPECT_EQ(file.InitialDir, dir_.Path() + L"\\");
    file.FileName = task;
    return true;
  });
  EXPECT_FALSE(F().bbShortcut->Enabled());
  F().bbSaveAs->Click();
  EXPECT_TRUE(FileExists(task));
  EXPECT_TRUE(F().bbShortcut->Enabled());
  EXPECT_FALSE(F().bbSave->Enabled());
  const std::wstring caption = L" - Backup files from a portable device [job]";
  EXPECT_EQ(F().Caption().substr(F().Caption().size() - std::min(F().Caption().size(), caption.size())), caption);
  F().cbArchive->SetChecked(true);
  EXPECT_TRUE(F().bbSave->Enabled());
  EXPECT_EQ(F().Backup.EditStatus, esChanged);
  // Closing asks: Close keeps the window, Yes saves and closes.
  reports_.DefaultAnswer = raNone;  // the box closed
  bool canClose = true;
  F().FormCloseQuery(nullptr, canClose);
  EXPECT_FALSE(canClose);
  reports_.DefaultAnswer = raYes;
  F().FormCloseQuery(nullptr, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(F().Backup.EditStatus, esSaved);
  EXPECT_FALSE(F().bbSave->Enabled());
  // Opening selects the stored folders in their order.
  F().Backup.Job.Folders.clear();
  F().tvObjects->ClearSelection();
  F().lbDevices->SetItemIndex(-1);
  F().bbOpen->Click();
  EXPECT_EQ(F().lbDevices->ItemIndex(), 0);
  EXPECT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal", L"Card"}));
  EXPECT_TRUE(F().cbArchive->Checked());
  // No closes without saving.
  F().cbComp->SetChecked(true);
  reports_.DefaultAnswer = raNo;
  canClose = false;
  F().FormCloseQuery(nullptr, canClose);
  EXPECT_TRUE(canClose);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(filters, (std::vector<std::wstring>(2, L"Backup tasks|*.fwj|all|*.*")));
  EXPECT_EQ(titles[0], L"Save backup configuration for portable device");
  EXPECT_EQ(titles[1], L"Load backup configuration for portable device");
}

TEST_F(MainFormTest, RunFollowsClickOrderAndLocksTheWindow) {
  Make({Phone()});
  F().SelectDevice(0, false);
  bool allow = true;
  F().tvObjectsExpanding(F().tvObjects, Node({L"Internal"}), allow);
  Node({L"Internal"})->Expand();
  Application->ProcessMessages();
  FocusTree();
  Click(Node({L"Internal", L"Music"}), MK_CONTROL);
  Click(Node({L"Internal", L"DCIM"}), MK_CONTROL);
  std::vector<bool> enabled;
  bool refused = false;
  Stepped().OnWait = [&] {
    if (!enabled.empty()) return;
    for (TControl* c : std::initializer_list<TControl*>{F().bbStart, F().bbOpen, F().lbDevices, F().bbRefresh})
      enabled.push_back(c->Enabled());
    bool canClose = true;
    F().FormCloseQuery(nullptr, canClose);
    refused = !canClose;
  };
  F().bbStart->Click();
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false}));
  EXPECT_TRUE(refused);
  // The refusal is said.
  EXPECT_EQ(reports_.Texts(mdtInformation),
            std::vector<std::wstring>{L"A backup is running. The program can be closed when it has finished."});
  EXPECT_TRUE(F().bbStart->Enabled());
  EXPECT_TRUE(F().bbOpen->Enabled());
  std::vector<size_t> at;
  for (const wchar_t* folder : {L"Music", L"DCIM"}) {
    auto it = std::find_if(F().Backup.Log.begin(), F().Backup.Log.end(),
                           [&](const std::wstring& L) { return L.find(folder) != std::wstring::npos; });
    ASSERT_NE(it, F().Backup.Log.end()) << testing::PrintToString(F().Backup.Log);
    at.push_back(static_cast<size_t>(it - F().Backup.Log.begin()));
  }
  EXPECT_LT(at[0], at[1]);
}

// Reading a device of 27 objects: the count line of the log is written
// once and rewritten at every tenth object and at the end, in the window's
// log as it is shown; the log is visible again at the end.
TEST_F(MainFormTest, ObjectCountRewrittenEveryTenthObject) {
  auto d = std::make_shared<standin::TDevice>(L"USB\\MANY", L"Many");
  const size_t storage = d->AddStorage(L"Internal");
  for (int i = 0; i < 25; ++i) d->AddFolder(storage, L"F" + std::to_wstring(i));
  Make({d});
  std::vector<std::wstring> shown;
  int countLines = 0;
  Stepped().OnLog = [&] {
    const TStringList lines = F().meProgress->Lines();
    const std::wstring last = lines.Count() > 0 ? lines[lines.Count() - 1] : L"";
    if (last.find(L"objects found") == std::wstring::npos) return;
    if (shown.empty() || last != shown.back() || lines.Count() != countLines) shown.push_back(last);
    countLines = lines.Count();
  };
  F().SelectDevice(0, false);
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"    0 objects found", L"    10 objects found", L"    20 objects found",
                                              L"    27 objects found"}));
  // The log, kept from painting while the device was read, shows again.
  EXPECT_TRUE(IsWindowVisible(F().meProgress->Handle()));
  const auto& log = F().Backup.Log;
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::wstring& L) { return L.find(L"objects found") != std::wstring::npos; }),
            1);
  EXPECT_NE(std::find(log.begin(), log.end(), L"    27 objects found"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), L"    25 directories found"), log.end()) << testing::PrintToString(log);
}

// Settings changed while the run processes messages ("Reset" clears the
// picked folders, a click picks others): the run backs up the folders
// picked at its start.
TEST_F(MainFormTest, RunKeepsTheFoldersPickedAtItsStart) {
  Make({Phone()});
  F().SelectDevice(0, true);
  bool reset = false;
  Stepped().OnWait = [&] {
    if (reset) return;
    reset = true;
    reports_.DefaultAnswer = raYes;
    F().bbReset->Click();
    F().tvObjects->Select(Node({L"Card"}), false);
    F().ConfigChange(F().tvObjects);
  };
  F().bbStart->Click();
  ASSERT_TRUE(reset);
  EXPECT_EQ(F().Backup.Job.Folders, std::vector<std::wstring>{L"Card"});
  const auto& log = F().Backup.Log;
  for (const wchar_t* folder : {L"Internal", L"Card"})
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::wstring& L) {
      return L.rfind(L"  Destination directory: ", 0) == 0 && L.size() >= wcslen(folder) &&
             L.compare(L.size() - wcslen(folder), std::wstring::npos, folder) == 0;
    })) << testing::PrintToString(log);
  EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                           [](const std::wstring& L) { return L.find(L"not found") != std::wstring::npos; }));
  // The window's log, added to while the run went on, is the run's log.
  const TStringList shown = F().meProgress->Lines();
  std::vector<std::wstring> lines;
  for (int i = 0; i < shown.Count(); ++i) lines.push_back(shown[i]);
  EXPECT_EQ(lines, log);
}

// An object whose children cannot be listed: the warning image and the
// error lines of the log.
TEST_F(MainFormTest, ReadErrorsShowTheWarning) {
  auto phone = Phone();
  const size_t locked = phone->AddFolder(phone->FindPath(L"Internal"), L"Locked");
  phone->Objects[locked].EnumError = E_ACCESSDENIED;
  Make({phone});
  F().SelectDevice(0, true);
  EXPECT_TRUE(F().imgWarning->Visible());
  const auto& log = F().Backup.Log;
  EXPECT_NE(std::find(log.begin(), log.end(), L"* Errors occurred when reading the directory structure:"), log.end());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::wstring& L) {
    return L.rfind(L"    Object \"" + phone->Objects[locked].Id + L"\" (Locked): ", 0) == 0;
  })) << testing::PrintToString(log);
  // Space on a folder shows its files.
  bool allow = true;
  F().tvObjectsExpanding(F().tvObjects, Node({L"Internal"}), allow);
  Node({L"Internal"})->Expand();
  F().tvObjects->SetSelected(Node({L"Internal", L"DCIM"}));
  F().lvFiles->Clear();
  WORD key = VK_SPACE;
  F().tvObjectsKeyDown(F().tvObjects, key, TShiftState());
  EXPECT_EQ(key, 0);
  EXPECT_EQ(FileColumn(0), std::vector<std::wstring>{L"note.txt"});
  // A task with a deeper folder selects it, its ancestors expanded.
  F().Backup.Job.Folders = {L"Internal\\DCIM\\Camera", L"Card"};
  F().SelectJobFolders();
  EXPECT_EQ(F().SelectedFolders(), F().Backup.Job.Folders);
  EXPECT_TRUE(Node({L"Internal", L"DCIM"})->Expanded());
}

// Pictures of the window in both styles at 96 and 144 dpi, with and without
// compression, "Time period" and "Today from", and of the filter dialog.
TEST_F(MainFormTest, Pictures) {
  for (bool dark : {false, true}) {
    for (int ppi : {96, 144}) {
      Make({Phone()});
      SetDarkStyleName(L"Windows10 Dark");
      ApplyDarkStyle(dark);
      F().SelectDevice(0, true);
      F().ShowFolderFiles(F().Backup.Device()->Content()->GetObjectByPath(L"Internal\\DCIM\\Camera")->Index());
      if (ppi != 96) {
        F().ScaleForPPI(ppi);
        F().OnAfterMonitorDpiChanged(&F(), 96, ppi);
      }
      F().SetBounds(10, 10, F().Width(), F().Height());
      const std::wstring suffix = std::wstring(dark ? L"-dark-" : L"-light-") + std::to_wstring(ppi);
      for (bool comp : {true, false}) {
        F().cbComp->SetChecked(comp);
        F().cbTimeSlot->SetItemIndex(comp ? tmSpan : tmToday);
        F().cbTimeSlotCloseUp(F().cbTimeSlot);
        const auto shot = testsupport::SaveSnapshot(F(), L"ferrowen" + suffix + (comp ? L"-comp-period" : L"-nocomp-today"));
        EXPECT_FALSE(shot.File.empty());
        ASSERT_FALSE(shot.Picture.Empty());
        const uint32_t background = shot.Picture.Dominant();
        testsupport::ExpectStyleBackground(background, dark);
        // The dots of the extension list's button show on its face.
        if (dark && comp) {
          const RECT r = testsupport::RectInWindow(F().Handle(), F().bbNoComp->Handle());
          int light = 0;
          for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
              if (testsupport::Brightness(shot.Picture.At(x, y)) > 150) ++light;
          EXPECT_GE(light, 9);
        }
        // The pickers and the tree with its picked storages follow the style.
        for (const TControl* c : std::initializer_list<const TControl*>{F().FromDate, F().ToDate, F().tvObjects}) {
          if (!c->Visible()) continue;
          const RECT r = testsupport::RectInWindow(F().Handle(), c->Handle());
          int light = 0, area = 0;
          for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++area)
              if (testsupport::Brightness(shot.Picture.At(x, y)) > 170) ++light;
          if (dark)
            EXPECT_LT(light, area / 4) << typeid(*c).name();
          else
            EXPECT_GT(light, area / 2) << typeid(*c).name();
        }
      }
      if (ppi == 96) {
        PushModalHandler([&](TForm& D) {
          const auto shot = testsupport::SaveSnapshot(D, L"ferrowen-filter" + suffix);
          EXPECT_FALSE(shot.File.empty());
          testsupport::ExpectControlsDrawn(shot, D, D, shot.Picture.Dominant());
          D.ModalResult = mrCancel;
        });
        F().FilterBtn->Click();
      }
    }
  }
  ApplyDarkStyle(false);
}

// The log in view at its end, and from the start of its lines also when
// the last line is wider than the memo.
TEST_F(MainFormTest, LogInViewAtItsEndFromTheLinesStarts) {
  Make({});
  const HWND memo = F().meProgress->Handle();
  auto lastLineLeft = [&] {
    const LRESULT last = SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT at = SendMessageW(memo, EM_POSFROMCHAR, SendMessageW(memo, EM_LINEINDEX, last, 0), 0);
    return static_cast<short>(LOWORD(at));
  };
  for (int i = 0; i < 60; ++i) F().Backup.AddLogLine(L"line " + std::to_wstring(i));
  const short left = lastLineLeft();
  ASSERT_GE(left, 0);
  for (const bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "rewritten" : "added");
    if (rewrite) F().Backup.Log.back() = std::wstring(400, L'y');
    else F().Backup.AddLogLine(std::wstring(400, L'x'));
    F().ShowLog();
    EXPECT_GT(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(lastLineLeft(), left);
    EXPECT_EQ(GetScrollPos(memo, SB_HORZ), 0);
  }
}

// A log longer than an edit's default limit (30,000 characters) shows
// whole: the lines appended to the memo past it are not cut off.
TEST_F(MainFormTest, LogLongerThanAnEditsDefaultLimitShowsWhole) {
  Make({});
  for (int i = 0; i < 40; ++i) {
    F().Backup.AddLogLine(L"line " + std::to_wstring(i) + L" " + std::wstring(1100, L'x'));
    F().ShowLog();
  }
  std::wstring expected;
  for (const auto& line : F().Backup.Log) expected += (expected.empty() ? L"" : L"\r\n") + line;
  ASSERT_GT(expected.size(), 40000u);
  const std::wstring shown = F().meProgress->Text();
  EXPECT_EQ(shown.size(), expected.size());
  EXPECT_TRUE(shown == expected);
}

// Every form of Ferrowen in every case of the layout check: the window with
// a device whose tree could not be read whole (the warning shows), its file
// list filled, in each compression choice and each time slot mode, then
// sized to the work area; and the filter dialog through its Execute with
// and without its expression group.
class LayoutSweep : public MainFormTest {};

TEST_F(LayoutSweep, EveryFormOfFerrowen) {
  auto phone = Phone();
  phone->Objects[phone->AddFolder(phone->FindPath(L"Internal"), L"Locked")].EnumError = E_ACCESSDENIED;
  testsupport::ForEachLayoutCase([&](const testsupport::TLayoutCase& c) {
    Make({phone});
    if (c.German) EXPECT_EQ(F().bbRefresh->Caption(), L"Ger\u00e4teliste neu laden");
    F().SelectDevice(0, true);
    F().ShowFolderFiles(F().Backup.Device()->Content()->GetObjectByPath(L"Internal\\DCIM\\Camera")->Index());
    ASSERT_GT(F().lvFiles->ItemCount(), 0);
    ASSERT_TRUE(F().imgWarning->Visible());
    c.Scale(F());
    // Every file's date and time shows whole (the list pads its cells).
    for (int i = 0; i < F().lvFiles->ItemCount(); ++i)
      EXPECT_LE(GetTextWidth(F().lvFiles->Item(i)->SubItem(0), F().lvFiles->Font()) + MulDiv(12, c.Ppi, 96),
                F().lvFiles->ColumnWidth(1));
    for (const auto& [comp, zip] : {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}}) {
      F().cbComp->SetChecked(comp);
      F().cbZipComp->SetChecked(zip);
      ASSERT_EQ(F().NoCompList->Showing(), comp);
      for (int mode = tmAll; mode <= tmPrevDays; ++mode) {
        SCOPED_TRACE(std::string(comp ? (zip ? "zip" : "compressed") : "uncompressed") + ", time slot " +
                     std::to_string(mode));
        F().cbTimeSlot->SetItemIndex(mode);
        F().cbTimeSlotCloseUp(F().cbTimeSlot);
        testsupport::ExpectLayout(F());
      }
    }
    {
      // Sized by the user to the whole work area: the middle column keeps
      // its width, the outer ones take the room.
      SCOPED_TRACE("work area");
      const TRect work = F().Monitor().WorkareaRect;
      F().SetBounds(work.Left, work.Top, work.Width(), work.Height());
      testsupport::ExpectLayout(F());
      EXPECT_EQ(F().lvFiles->Width(), F().paFileProc->Width());
    }

    TFormPtr<TFilterDialog> d = MakeForm<TFilterDialog>();
    c.Scale(*d);
    PushModalHandler([](TForm& D) {
      auto& f = dynamic_cast<TFilterDialog&>(D);
      {
        SCOPED_TRACE("filter dialog");
        ASSERT_TRUE(f.rgEval->Showing());
        testsupport::ExpectLayout(f);
      }
      f.RegExpCB->SetChecked(true);
      {
        SCOPED_TRACE("filter dialog, regular expressions");
        ASSERT_FALSE(f.rgEval->Showing());
        testsupport::ExpectLayout(f);
      }
      f.ModalResult = mrCancel;
    });
    TTextFilter filter(true, true);
    filter.SetMode(fmInclude);
    filter.SetFilter(L"*.jpg");
    d->Execute(TPoint(20, 20), _(L"Filter for filenames"), _(L"Backup files"), true, true, filter);
  });
}

// Ctrl clicks on the tree of a window that has not had the focus: the
// storages picked by choosing the device stay, the clicked folders follow in
// click order (run from the ctest entry device_backup_focus, alone).
// The start step disables the control with the focus while it reads the
// devices: afterwards the focus is back on it.
TEST_F(MainFormTest, DeviceFocusAfterTheStartStep) {
  Make({Phone()});
  F().lbDevices->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(F().lbDevices->Focused());
  F().tmStartTimer(F().tmStart);
  Application->ProcessMessages();
  EXPECT_TRUE(F().lbDevices->Focused());
  // A run started with the button gives it back to the button.
  F().SelectDevice(0, true);
  F().bbStart->SetFocus();
  F().bbStart->Click();
  Application->ProcessMessages();
  EXPECT_TRUE(F().bbStart->Focused());
}

TEST_F(MainFormTest, DeviceFocusCtrlClicksOnAnUnfocusedTree) {
  Make({Phone()});
  F().lbDevices->SetFocus();
  Application->ProcessMessages();
  F().lbDevices->SetItemIndex(0);
  F().lbDevicesClick(F().lbDevices);
  ASSERT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal", L"Card"}));
  bool allow = true;
  F().tvObjectsExpanding(F().tvObjects, Node({L"Internal"}), allow);
  Node({L"Internal"})->Expand();
  Application->ProcessMessages();
  ASSERT_FALSE(F().tvObjects->Focused());
  Click(Node({L"Internal", L"Music"}), MK_CONTROL);
  EXPECT_TRUE(F().tvObjects->Focused());
  Click(Node({L"Card"}), MK_CONTROL);
  Click(Node({L"Internal", L"DCIM"}), MK_CONTROL);
  EXPECT_EQ(F().SelectedFolders(), (std::vector<std::wstring>{L"Internal", L"Internal\\Music", L"Internal\\DCIM"}));
  EXPECT_EQ(F().Backup.Job.Folders, F().SelectedFolders());
}

}  // namespace
