// The planner's start through its main form: its command line, the options
// and reports of a run wired from it, and the schedules marked active by the
// Task Scheduler.
#include "platform/rtl/Win.h"
#include "planner/ui/MainForm.h"
#include "planner/Events.h"
#include "planner/tests/PlannerFixture.h"
#include "planner/SchedulerLink.h"
#include "scheduling/tests/SchedDouble.h"
#include "foundation/SystemInfo.h"
#include "foundation/WinApiUtils.h"
#include "platform/rtl/Threads.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>

using namespace plannertest;

namespace {

// 1 January 2024 was a Monday. The fixture's clock stands at this moment, and since a TDateTime
// counts in days, Monday + 1 is the same time on Tuesday. Expected day numbers are derived from
// this value.
const TDateTime Monday = EncodeDateTime(2024, 1, 1, 9, 30, 0, 0);

// Answers from plain fields that a test fills in beforehand. The form takes ownership through the
// unique_ptr, so a test that wants to read AskedFor keeps a raw pointer, which is good only as
// long as that form lives.
class TSchedulerDouble : public TPlannerTaskScheduler {
 public:
  HRESULT Connect() override { return Status; }
  // Eight hex digits without a prefix: 0x80041315 becomes "no scheduler: 80041315", the text the
  // connection test looks for.
  std::wstring ErrorText(HRESULT Code) override { return L"no scheduler: " + IntToHex(Code, 8); }
  void GetActiveTasks(const std::wstring& ExeName, TStringList& List) override {
    AskedFor = ExeName;
    // Cleared first, so that nothing the caller left in the list counts as an active task.
    List.Clear();
    for (const auto& t : Tasks) List.Add(t);
  }
  HRESULT Status = S_OK;
  std::vector<std::wstring> Tasks;
  std::wstring AskedFor;
};

class PlannerStart : public testing::Test {
 protected:
  PlannerStart() {
    lsa_.UserName = GetCurrentUserName();
    testsupport::WriteBytes(task_, "[Global]\r\n");
    TSchedTask s;
    s.SName = L"Daily";
    s.Task = task_;
    s.Cycles = 3;
    s.Steps = 4;
    // Only the rotation's size is set. Its progress stays at the defaults, so the first run of
    // Daily is a full backup.
    WritePlannerIni(ini_, {s});
  }

  TFormPtr<THauptForm> Form(std::vector<std::wstring> Args,
                            std::unique_ptr<TPlannerTaskScheduler> Scheduler = nullptr) {
    auto f = MakeForm<THauptForm>(std::move(Args), std::move(Scheduler));
    f->QvPath = testsupport::StandinPath();
    return f;
  }

  // Must stay the first member: the paths below are built from it, and because members are
  // destroyed in reverse order the folder goes last, after everything that uses files in it.
  testsupport::TempDir dir_;
  const std::wstring log_ = dir_ / L"standin.log";
  // The blank in this name, and in the one of the settings file, is deliberate: both must arrive
  // quoted on the main program's command line.
  const std::wstring task_ = dir_ / L"Daily task.buj";
  const std::wstring ini_ = dir_ / L"planner settings.ini";
  TEnvVar logVar_{L"VELMORA_STANDIN_LOG", log_};
  TFixedClock clock_{Monday};
  // Collects the planner's messages instead of showing them. Take returns what has gathered and
  // empties the recorder, so a test can separate the messages of one phase from those of the next.
  testsupport::TRecorder boxes_{raCancel};
  TEventRecorder events_;
  TLogonDouble lsa_;
  // The event source exists only while the fixture does. The PlannerEvents test at the end needs
  // it absent and is therefore a plain TEST.
  TEventSourceKey source_{L"Velmora"};
};

}  // namespace

TEST_F(PlannerStart, CommandLine) {
  const std::wstring named = dir_ / L"my settings";
  // Mixes both switch signs, upper and lower case, and names between the switches. /i is consumed,
  // while /interactive:x is not taken for the switch /interactive because of its value and is
  // passed on.
  auto f = Form({L"First", L"/ini:" + named, L"/DELAY:3", L"/i", L"-hide", L"/logmode:2", L"Second", L"/lang:de",
                 L"/interactive:x", L"/logdir:C:\\My Logs"});
  EXPECT_EQ(L"Second", f->SchedName);  // the last name counts
  // The name was given without an extension, so .ini is appended; ini_ in the other tests already
  // has one and stays as it is.
  EXPECT_EQ(named + L".ini", f->IniName);
  EXPECT_TRUE(f->UseAltIni);
  EXPECT_EQ(3, f->Wait);
  EXPECT_TRUE(f->IntAct);
  EXPECT_FALSE(f->UseDarkMode);
  // What the planner does not consume goes to the main program as given.
  EXPECT_EQ(L" -hide /logmode:2 /lang:de /interactive:x \"/logdir:C:\\My Logs\"", f->OtherOptions);
  // The options for a run that has none of its own. They carry the alternative settings file, so
  // that the main program works with the same one.
  EXPECT_EQ(L" /hide /logmode:1 \"/ini:" + named + L".ini\"", f->DefOptions);
  EXPECT_FALSE(f->IsBatch);

  f = Form({L"/ini:rel", L"/delay:-1"});
  // A negative delay is not taken, and neither is the word in the next case: both leave the
  // default of 5.
  EXPECT_EQ(5, f->Wait);
  f = Form({L"/ini:rel", L"/delay:soon"});
  EXPECT_EQ(L"", f->SchedName);
  // With an empty AppPath the next comparison would hold for a bare "rel.ini" and prove nothing
  // about the folder.
  ASSERT_FALSE(f->AppPath.empty());
  EXPECT_EQ(f->AppPath + L"rel.ini", f->IniName);  // relative names lie in the data folder
  EXPECT_EQ(5, f->Wait);
  EXPECT_FALSE(f->IntAct);
  EXPECT_EQ(L"", f->OtherOptions);

  f = Form({});
  EXPECT_FALSE(f->UseAltIni);
  EXPECT_EQ(L" /hide /logmode:1", f->DefOptions);
  // The default name comes from the running program, here planner_tests.exe. Only the part after
  // the last backslash is compared, as the folder depends on the machine.
  EXPECT_EQ(L"planner_tests.ini", f->IniName.substr(f->IniName.find_last_of(L'\\') + 1));
}

TEST_F(PlannerStart, OptionsOfTheCommandLineOrTheDefaultsGoToTheMainProgram) {
  // The schedule is stored as Daily; "daily" here and "DAILY" below must both find it.
  auto f = Form({L"daily", L"/ini:" + ini_, L"-hide", L"/logmode:2", L"/delay:1", L"/interactive"});
  EXPECT_TRUE(f->CheckSchedule());
  // The planner does not wait for the main program: the first one records
  // its line before the second starts, so that the order is known.
  WaitForCommandLines(log_, 1);
  // The second run takes place a day later, which shows in the day number stored at the end.
  clock_.Set(Monday + 1);
  f = Form({L"DAILY", L"/ini:" + ini_});
  EXPECT_TRUE(f->CheckSchedule());
  const std::vector<std::wstring> lines = WaitForCommandLines(log_, 2);
  const std::wstring head = L"\"" + testsupport::StandinPath() + L"\" \"" + task_ + L"\" /startapp:almanor /mode:";
  // The first run is step 1, a full backup into Bu01F, and its own options replace the defaults
  // completely: /hide and /logmode:1 are absent. /delay and /interactive were consumed by the
  // planner. The second run is step 2, a differential backup into Bu02D, and has no options left
  // after /ini, so it gets the defaults.
  EXPECT_EQ((std::vector<std::wstring>{
                head + L"full /backupdir:Bu01F /force -hide /logmode:2",
                head + L"differential /backupdir:Bu02D /force /hide /logmode:1 \"/ini:" + ini_ + L"\"",
            }),
            lines);
  // The values are next step, last full backup and last day. Steps 1 and 2 have run, so step 3 is
  // next, and the day is that of the second run.
  EXPECT_EQ((TStoredState{3, 0, DayNumber(Monday) + 1}), StoredState(ini_, 0));
}

TEST_F(PlannerStart, CountOfTheSettingsFileIsNotTrusted) {
  std::vector<TSchedTask> many(120);
  for (size_t i = 0; i < many.size(); ++i) many[i].SName = L"S" + std::to_wstring(i);
  // Changes the settings file in place, behind the planner's back.
  auto edit = [this](const std::function<void(TUnicodeIniFile&)>& Change) {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(ini_);
    Change(ini);
    ini.UpdateFile();
  };
  // Opens a new form for each call, so the names are what a fresh start reads from the file as it
  // is now.
  auto names = [this] {
    auto f = Form({L"/ini:" + ini_});
    std::vector<std::wstring> n;
    for (const TSchedTask& s : f->Schedules) n.push_back(s.SName);
    return n;
  };
  // At most the 99 schedules the editor stores.
  WritePlannerIni(ini_, many);
  std::vector<std::wstring> read = names();
  // Of S0 to S119 the first 99 are read, which makes S98 the last. The size is asserted because
  // back() on an empty vector is undefined.
  ASSERT_EQ(99u, read.size());
  EXPECT_EQ(L"S98", read.back());

  // Sections missing up to Count are skipped.
  WritePlannerIni(ini_, {many[0], many[1], many[2], many[3]});
  edit([](TUnicodeIniFile& Ini) {
    Ini.EraseSection(L"Sched02");
    // Four sections were written and Sched02 is erased. With a Count of 5, Sched04 is missing as
    // well, so both a gap and a missing end are covered.
    Ini.WriteInteger(L"Config", L"Count", 5);
  });
  EXPECT_EQ((std::vector<std::wstring>{L"S0", L"S1", L"S3"}), names());
  edit([](TUnicodeIniFile& Ini) { Ini.WriteInteger(L"Config", L"Count", -3); });
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(boxes_.Reports.empty());
}

// A section missing in the numbering: the schedules after it run, their
// state goes to their own sections, and the editor keeps them on close, as
// it keeps what it does not read.
TEST_F(PlannerStart, AMissingSectionLosesNoSchedule) {
  std::vector<TSchedTask> four(4);
  for (size_t i = 0; i < four.size(); ++i) {
    four[i].SName = L"S" + std::to_wstring(i);
    four[i].Task = task_;
    four[i].Cycles = 3;
    four[i].Steps = 4;
  }
  WritePlannerIni(ini_, four);
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(ini_);
    ini.EraseSection(L"Sched01");
    // Lies outside the Count of 4, so it is not read as a schedule, but it has to survive the
    // closing.
    ini.WriteString(L"Sched07", L"Name", L"Beyond the count");
    ini.WriteString(L"Config", L"Other", L"kept");
    ini.UpdateFile();
  }
  // S3 stands third in the list that is read, at index 2, but in section Sched03. The two
  // numberings differ from the gap on.
  auto f = Form({L"S3", L"/ini:" + ini_});
  EXPECT_TRUE(f->CheckSchedule());
  EXPECT_EQ(1u, WaitForCommandLines(log_, 1).size());
  // After one run of four steps the second is next.
  const TStoredState ran{2, 0, DayNumber(Monday)};
  EXPECT_EQ(ran, StoredState(ini_, 3));
  // Section Sched02 belongs to S2, which has not run. A state stored by list index would have
  // ended up here.
  EXPECT_EQ((TStoredState{0, 0, 0}), StoredState(ini_, 2));
  // Drops the run's own messages, so that the check after FormClose sees only those of the
  // closing.
  boxes_.Take();

  f = Form({L"/ini:" + ini_});
  std::vector<std::wstring> names;
  for (const TSchedTask& s : f->Schedules) names.push_back(s.SName);
  EXPECT_EQ((std::vector<std::wstring>{L"S0", L"S2", L"S3"}), names);
  TCloseAction action = caHide;
  // Called directly, as the form was never shown. This is the step that writes the settings file.
  f->FormClose(f.get(), action);
  EXPECT_TRUE(boxes_.Reports.empty());
  TUnicodeIniFile after = TUnicodeIniFile::CreateForRead(ini_);
  // Closing numbers the sections without the gap: S2 moves from Sched02 to Sched01 and S3 from
  // Sched03 to Sched02, taking its stored state along. The old Sched03 must go, or S3 would stand
  // in the file twice.
  EXPECT_EQ(3, after.ReadInteger(L"Config", L"Count", -1));
  EXPECT_EQ(L"S2", after.ReadString(L"Sched01", L"Name", L""));
  EXPECT_EQ(L"S3", after.ReadString(L"Sched02", L"Name", L""));
  EXPECT_EQ(ran, StoredState(ini_, 2));
  EXPECT_FALSE(after.SectionExists(L"Sched03"));
  EXPECT_EQ(L"Beyond the count", after.ReadString(L"Sched07", L"Name", L""));
  EXPECT_EQ(L"kept", after.ReadString(L"Config", L"Other", L""));
}

namespace {

// Splits each 16-bit unit into two bytes in the order asked for. A, 0x0041, becomes 41 00 in
// little-endian and 00 41 in big-endian order.
std::string Utf16Bytes(const std::wstring& Text, bool BigEndian, bool Mark) {
  std::string bytes;
  auto put = [&](wchar_t C) {
    const char lo = static_cast<char>(C & 0xFF), hi = static_cast<char>((C >> 8) & 0xFF);
    bytes += BigEndian ? hi : lo;
    bytes += BigEndian ? lo : hi;
  };
  // The mark takes the same path as the text, so its bytes show the order: FF FE for
  // little-endian, FE FF for big-endian.
  if (Mark) put(0xFEFF);
  for (wchar_t c : Text) put(c);
  return bytes;
}

}  // namespace

// Damaged and hostile settings files: the editor reads what it can within
// its limits or says why it cannot, and closing it never leaves less in the
// file than was there.
TEST_F(PlannerStart, DamagedSettingsFiles) {
  const std::wstring sections = L"[Sched00]\r\nName=Daily\r\n[Sched01]\r\nName=Weekly\r\n";
  const std::wstring two = L"[Config]\r\nCount=2\r\n" + sections;
  std::wstring manySections = L"[Config]\r\nCount=100000\r\n";
  std::wstring manyKeys = L"[Config]\r\nCount=1\r\n";
  for (int i = 0; i < 100000; ++i) {
    // Section numbers have at least two digits: Sched07, Sched10, Sched100. Without the padding
    // the first ten sections would not be found.
    manySections += L"[Sched" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i) + L"]\r\nName=S\r\n";
    manyKeys += L"Key" + std::to_wstring(i) + L"=" + std::to_wstring(i) + L"\r\n";
  }
  manyKeys += L"[Sched00]\r\nName=Daily\r\n";
  // The length is given because the constructor would otherwise stop at the NUL and yield just
  // "Da".
  const std::wstring nul(L"Da\0ily", 6);  // kept as it stands
  const std::vector<std::wstring> daily{L"Daily"}, both{L"Daily", L"Weekly"}, none;
  // Schedules is what the editor must list. Unreadable marks files that yield a message instead of
  // a list and must not be written on closing.
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<std::wstring> Schedules;
    bool Unreadable = false;
  } cases[] = {
      {"UTF-16LE without mark", Utf16Bytes(two, false, false), both},
      {"UTF-16BE with mark", Utf16Bytes(two, true, true), both},
      {"UTF-16BE without mark", Utf16Bytes(two, true, false), both},
      {"UTF-8 without mark", WideToUtf8(two), both},
      {"NUL in a name",
       Utf16Bytes(L"[Config]\r\nCount=2\r\n[Sched00]\r\nName=" + nul + L"\r\n[Sched01]\r\nName=Weekly\r\n",
                  false, true),
       {nul, L"Weekly"}},
      {"only NULs", std::string(4096, '\0'), none, true},
      {"no section", "\x01\x02garbage\xFF\r\nCount=3\r\n", none, true},
      {"a section without its bracket", "[Config\r\nCount=1\r\n[Sched00]\r\nName=Daily\r\n", none},
      {"Count of 2147483647", WideToUtf8(L"[Config]\r\nCount=2147483647\r\n" + sections), both},
      {"negative Count", WideToUtf8(L"[Config]\r\nCount=-5\r\n" + sections), none},
      {"Count beyond an int", WideToUtf8(L"[Config]\r\nCount=99999999999\r\n" + sections), none},
      {"100,000 sections", Utf16Bytes(manySections, false, true), std::vector<std::wstring>(99, L"S")},
      {"100,000 keys", Utf16Bytes(manyKeys, false, true), daily},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::WriteBytes(ini_, c.Bytes);
    // Taken before the editor opens the file, as the measure of what must still be there after
    // closing.
    TStringList sections;
    TUnicodeIniFile::CreateForRead(ini_).ReadSections(sections);
    auto f = Form({L"/ini:" + ini_});
    std::vector<std::wstring> names;
    for (const TSchedTask& s : f->Schedules) names.push_back(s.SName);
    EXPECT_EQ(c.Schedules, names);
    std::vector<std::wstring> texts;
    for (const TUserReport& r : boxes_.Take()) texts.push_back(r.Text);
    // One message for a file that cannot be read, none for the others, even where Count is out of
    // range or fewer schedules are read than the file holds.
    EXPECT_EQ(c.Unreadable ? 1u : 0u, texts.size());
    TCloseAction action = caHide;
    f->FormClose(f.get(), action);
    // Nothing was read, so saving the empty list would wipe out the file. Closing therefore gives
    // the reason from the opening once more and leaves the file as it was, byte for byte.
    if (c.Unreadable) {
      ASSERT_EQ(1u, texts.size());
      EXPECT_NE(std::wstring::npos, texts[0].find(ini_)) << WideToUtf8(texts[0]);
      const std::vector<TUserReport> closing = boxes_.Take();
      ASSERT_EQ(1u, closing.size());
      EXPECT_EQ(L"The backup schedules were not saved, because their file could not be read:\r\n" + texts[0],
                closing[0].Text);
      EXPECT_EQ(c.Bytes, testsupport::ReadBytes(ini_));
      continue;
    }
    EXPECT_TRUE(boxes_.Reports.empty());
    EXPECT_GE(testsupport::ReadBytes(ini_).size(), c.Bytes.size());
    const TUnicodeIniFile after = TUnicodeIniFile::CreateForRead(ini_);
    int lost = 0;
    // Sections that were not read count too. With a Count of -5 the list is empty, yet Sched00 and
    // Sched01 must still exist after closing; of the 100,000 sections only 99 are read, and the
    // rest must stay.
    for (int i = 0; i < sections.Count(); ++i) lost += after.SectionExists(sections[i]) ? 0 : 1;
    EXPECT_EQ(0, lost) << "sections gone of " << sections.Count();
    names.clear();
    // Reading the written file again must give the same list, so closing neither revives schedules
    // beyond Count nor drops any.
    for (const TSchedTask& s : ReadSchedules(after)) names.push_back(s.SName);
    EXPECT_EQ(c.Schedules, names);
  }
}

TEST_F(PlannerStart, SchedulesWithAScheduledTaskAreActive) {
  TSchedTask a, b, c, d;
  a.SName = L"Weekly";
  b.SName = L"Daily";
  c.SName = L"x";
  d.SName = L"Monthly";
  WritePlannerIni(ini_, {a, b, c, d});
  auto scheduler = std::make_unique<TSchedulerDouble>();
  // What follows "Schedule-" is compared with the schedule names, ignoring case, so the first
  // marks Weekly and the third x. "Daily" matches as a whole name. "Backup Monthly" has no such
  // part and is not the name Monthly, so that schedule stays inactive.
  scheduler->Tasks = {L"Schedule-weekly", L"Daily", L"Other-Schedule-x", L"Backup Monthly"};
  TSchedulerDouble* s = scheduler.get();
  auto f = Form({L"/ini:" + ini_}, std::move(scheduler));
  f->FormShow(f.get());
  // The tasks are read on another thread, so Active and AskedFor must not be looked at before this
  // returns.
  f->WaitForSchedulerCheck();  // the connection after the show
  EXPECT_EQ(L"planner_tests.exe", s->AskedFor);
  std::vector<bool> active;
  for (const TSchedTask& t : f->Schedules) active.push_back(t.Active);
  EXPECT_EQ((std::vector<bool>{true, true, true, false}), active);
  EXPECT_TRUE(boxes_.Reports.empty());

  // Without a connection the editor reports it and closes.
  auto failing = std::make_unique<TSchedulerDouble>();
  // The cast is needed because the literal exceeds the range of the signed HRESULT. With the top
  // bit set the value counts as a failure.
  failing->Status = static_cast<HRESULT>(0x80041315);
  f = Form({L"/ini:" + ini_}, std::move(failing));
  f->Show();
  f->WaitForSchedulerCheck();
  // Lets the form deal with messages still queued before its state is looked at.
  Application->ProcessMessages();
  EXPECT_EQ(static_cast<HRESULT>(0x80041315), f->TaskSchedStatus);
  const std::vector<TUserReport> seen = boxes_.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(mdtError, seen[0].Kind);
  EXPECT_NE(std::wstring::npos, seen[0].Text.find(L"\r\nno scheduler: 80041315")) << WideToUtf8(seen[0].Text);
  EXPECT_FALSE(f->Showing());
}

// The window's thread never waits for the Task Scheduler: the editor is
// there, its schedules listed, while the service has not answered; closing
// it then neither waits for an answer to show nor leaves the check behind.
TEST_F(PlannerStart, TheEditorDoesNotWaitForTheScheduler) {
  // Holds the check inside ReadState until the test signals Answer, which makes the time before
  // the answer long enough to look at.
  struct TSilentScheduler : TSchedulerDouble {
    // Runs when the form's scheduler is released. If Reading were still set, the other thread
    // would be working on a destroyed object.
    ~TSilentScheduler() override { EXPECT_FALSE(Reading) << "the check outlived its window"; }
    TSchedulerState ReadState(const std::wstring& ExeName) override {
      Reading = true;
      Thread = GetCurrentThreadId();
      // Limited to a minute, so that a forgotten SetEvent ends in a failed expectation and not in
      // a test that hangs.
      EXPECT_EQ(wrSignaled, Answer.WaitFor(60000));
      TSchedulerState state = TSchedulerDouble::ReadState(ExeName);
      Reading = false;
      return state;
    }
    ::TEvent Answer;
    // Atomic, like Thread below, because the check's thread writes them while the test's thread
    // reads.
    std::atomic<bool> Reading{false};
    std::atomic<DWORD> Thread{0};
  };
  auto scheduler = std::make_unique<TSilentScheduler>();
  scheduler->Tasks = {L"Schedule-Daily"};
  TSilentScheduler* s = scheduler.get();
  auto f = Form({L"/ini:" + ini_}, std::move(scheduler));
  f->FormShow(f.get());
  Application->ProcessMessages();
  EXPECT_EQ(1, f->lvSchedules->ItemCount());
  // The row for Daily from the fixture's file is there, but still inactive: the task that will
  // mark it is known only after the answer.
  EXPECT_FALSE(f->Schedules[0].Active);
  s->Answer.SetEvent();
  f->WaitForSchedulerCheck();
  EXPECT_NE(GetCurrentThreadId(), s->Thread.load());
  EXPECT_TRUE(f->Schedules[0].Active);

  // Closed before the answer, which would have been an error: nothing shows.
  scheduler = std::make_unique<TSilentScheduler>();
  scheduler->Status = static_cast<HRESULT>(0x80041315);
  s = scheduler.get();
  f = Form({L"/ini:" + ini_}, std::move(scheduler));
  f->Show();
  Application->ProcessMessages();
  // The signal is given without waiting for the check, so the form goes away with the result not
  // yet shown. Without the signal the check would sit in its wait for up to a minute.
  s->Answer.SetEvent();
  f.reset();
  // Anything the check left in the message queue would be handled here, and must not bring up the
  // error of the closed window.
  Application->ProcessMessages();
  EXPECT_TRUE(boxes_.Reports.empty());
}

// The link to the Task Scheduler wrapper, over the wrapper's doubles.
TEST_F(PlannerStart, OnlyThePlannersOwnTasksMarkSchedulesActive) {
  scheddouble::TSchedulerApiDouble api;
  // One program path in quotes and one without. Only the task that starts Almanor.exe may be
  // listed; Schedule-Daily has a fitting name but starts another program.
  api.Root()->AddTask(L"Schedule-Weekly", L"\"C:\\Program Files\\Velmora\\Almanor.exe\"");
  api.Root()->AddTask(L"Schedule-Daily", L"C:\\Program Files\\Velmora\\Tellvane.exe");
  TSchedulerLink link;
  TStringList list;
  // Shows that the list is emptied even when there is no connection to fill it from.
  list.Add(L"left over");
  link.GetActiveTasks(L"Almanor.exe", list);  // without a connection: none
  EXPECT_EQ(0, list.Count());
  ASSERT_EQ(S_OK, link.Connect());
  link.GetActiveTasks(L"Almanor.exe", list);
  ASSERT_EQ(1, list.Count());
  EXPECT_EQ(L"Schedule-Weekly", list[0]);
  // The index is stored as the object pointer, so index 0 reads back as null.
  EXPECT_EQ(nullptr, list.Objects(0));  // its index in the folder's list

  // The main form asks for its own program.
  api.Root()->Tasks.clear();
  // ParamStr(0) is the test program itself, which is the one the form asks for.
  api.Root()->AddTask(L"Schedule-Weekly", L"\"" + ParamStr(0) + L"\"");
  api.Root()->AddTask(L"Schedule-Daily", L"C:\\Program Files\\Velmora\\Tellvane.exe");
  TSchedTask weekly, daily;
  weekly.SName = L"Weekly";
  daily.SName = L"Daily";
  WritePlannerIni(ini_, {weekly, daily});
  auto f = Form({L"/ini:" + ini_}, std::make_unique<TSchedulerLink>());
  f->FormShow(f.get());
  f->WaitForSchedulerCheck();
  EXPECT_EQ(S_OK, f->TaskSchedStatus);
  ASSERT_EQ(2u, f->Schedules.size());
  EXPECT_TRUE(f->Schedules[0].Active);
  EXPECT_FALSE(f->Schedules[1].Active);
  EXPECT_TRUE(boxes_.Reports.empty());
}

TEST_F(PlannerStart, AnUnattendedRunWithoutTheSchedulerReportsNoError) {
  scheddouble::TSchedulerApiDouble api;
  // Connecting is set to be refused, so any attempt during the run would show up as an error or in
  // the call log.
  api.Log->Fail[L"Service.Connect"] = E_ACCESSDENIED;
  auto f = Form({L"Daily", L"/ini:" + ini_}, std::make_unique<TSchedulerLink>());
  EXPECT_TRUE(f->CheckSchedule());
  EXPECT_EQ(1u, WaitForCommandLines(log_, 1).size());  // the run went on
  // The run never asked for the scheduler, which would have refused.
  EXPECT_TRUE(api.Log->Calls.empty());
  // The counterpart of the empty log: asked directly, the link does get the refusal, so the log
  // was empty because nobody asked.
  EXPECT_EQ(E_ACCESSDENIED, f->ConnectScheduler());
  // Only the run's own reports: nothing about the scheduler.
  for (const TUserReport& b : boxes_.Take()) {
    EXPECT_NE(mdtError, b.Kind) << WideToUtf8(b.Text);
    EXPECT_EQ(std::wstring::npos, b.Text.find(L"Task Scheduler")) << WideToUtf8(b.Text);
  }
}

TEST_F(PlannerStart, TheEditorShowsWhyThereIsNoScheduler) {
  scheddouble::TSchedulerApiDouble api;
  TSchedulerLink link;
  EXPECT_EQ(L"Windows Task Scheduler 2.0 is not available on Windows XP",
            link.ErrorText(static_cast<HRESULT>(0xA0001322)));
  const std::wstring notRunning = link.ErrorText(static_cast<HRESULT>(0x80041315));
  // Position 0 means that the message begins with this text.
  EXPECT_EQ(0u, notRunning.find(L"Error on connecting to Windows Task Scheduler:\r\n")) << WideToUtf8(notRunning);
  EXPECT_NE(std::wstring::npos, notRunning.find(L"0x80041315")) << WideToUtf8(notRunning);

  // Makes the system look like Windows XP, version 5.1, until the end of the test. The link must
  // refuse on the version alone, which is why the call log has to stay empty.
  testsupport::TScopedHook xp(SetWinVersion, TWinVersion{VER_PLATFORM_WIN32_NT, 5, 1, 2600});
  auto f = Form({L"/ini:" + ini_}, std::make_unique<TSchedulerLink>());
  f->Show();
  f->WaitForSchedulerCheck();
  EXPECT_EQ(static_cast<HRESULT>(0xA0001322), f->TaskSchedStatus);
  EXPECT_TRUE(api.Log->Calls.empty());
  const std::vector<TUserReport> seen = boxes_.Take();
  ASSERT_EQ(1u, seen.size());
  EXPECT_NE(std::wstring::npos, seen[0].Text.find(L"\r\nWindows Task Scheduler 2.0 is not available on Windows XP"))
      << WideToUtf8(seen[0].Text);
}

TEST(PlannerEvents, DroppedWhenTheSourceIsNotRegistered) {
  // A precondition of the machine: with the source registered the events would be written and the
  // test would check something else.
  ASSERT_FALSE(IsEventSourceRegistered(L"Velmora")) << "the main program's event source is registered in the prefix";
  testsupport::TempDir dir;
  testsupport::TRecorder boxes{raCancel};
  TEventRecorder events;
  TLogonDouble lsa;
  lsa.UserName = GetCurrentUserName();
  // The batch logon is what makes the form take itself for unattended.
  lsa.LogonType = Batch;
  // No such settings file is written, so there is no schedule Weekly to run. CheckSchedule still
  // returns true, and the failure shows up neither as an event nor as a message box.
  auto f = MakeForm<THauptForm>(std::vector<std::wstring>{L"Weekly", L"/ini:" + (dir / L"none.ini")});
  EXPECT_TRUE(f->IsBatch);
  EXPECT_FALSE(PlannerEventSource);
  EXPECT_TRUE(f->CheckSchedule());
  EXPECT_TRUE(events.Events.empty());
  EXPECT_TRUE(boxes.Reports.empty());
}
