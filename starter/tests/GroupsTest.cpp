// The groups of Ostrelo and its settings file, over fixtures.
#include "platform/rtl/Win.h"
#include "starter/Groups.h"
#include "crypto_mail/crypto/Crypt.h"
#include "crypto_mail/mail/MailData.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtils.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/StringList.h"
#include "tools/testsupport/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ostrelo;
using namespace std::string_literals;
using testing::HasSubstr;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// The file's text: UTF-16LE after its byte-order mark.
std::wstring FileText(const std::wstring& File) {
  const std::string b = ReadBytes(File);
  // Text without the mark comes back as a message, so a failing check shows the reason.
  if (b.size() < 2 || b.compare(0, 2, "\xFF\xFE") != 0) return L"<no UTF-16 mark>";
  // wchar_t is two bytes wide on Windows; the division drops an odd last byte, so 7 bytes give the
  // mark and 2 characters.
  return std::wstring(reinterpret_cast<const wchar_t*>(b.data() + 2), (b.size() - 2) / 2);
}

TTaskProperties Group(const std::wstring& Name, int Files) {
  TTaskProperties g(Name);
  // Even numbers are checked: Group(L"g3", 3) holds g30.buj and g32.buj checked and g31.buj
  // unchecked. The files need not exist.
  for (int i = 0; i < Files; ++i) g.AddTask(L"C:\\jobs\\" + Name + std::to_wstring(i) + L".buj", i % 2 == 0);
  return g;
}

TEST(TaskProperties, ResetGivesTheDefaults) {
  TTaskProperties g(L"g");
  g.User = L"u";
  g.Pwd = "p";
  g.PlaySound = g.ParProc = g.RunAs = g.NoSplash = true;
  g.PwdPrompt = false;
  g.Delay = 9;
  g.StartDelay = 30;
  g.Status = 4;
  g.AddTask(L"a.buj", true);
  g.Reset();
  // The name outlives Reset; the account, the password and the task list do not.
  EXPECT_EQ(L"g", g.Desc);
  EXPECT_EQ(L"", g.User);
  EXPECT_EQ("", g.Pwd);
  EXPECT_TRUE(g.PwdPrompt);
  EXPECT_FALSE(g.PlaySound);  // the settings file reads true when the key is missing
  EXPECT_FALSE(g.ParProc || g.RunAs || g.NoSplash);
  EXPECT_EQ(5, g.Delay);
  EXPECT_EQ(0, g.StartDelay);
  EXPECT_EQ(1, g.Status);
  EXPECT_TRUE(g.Tasks.empty());

  // AddTask returns the position of the new entry, which starts at 0 again as Reset emptied the
  // list.
  EXPECT_EQ(0, g.AddTask(L"a.buj", true));
  EXPECT_EQ(1, g.AddTask(L"b.buj", false));
  EXPECT_TRUE(g.IsChecked(0));
  EXPECT_FALSE(g.IsChecked(1));
  EXPECT_EQ(1, g.CheckedCount());
  // The positions behind a removed entry move down by one, so an index kept from before names
  // another task.
  g.RemoveTask(0);
  ASSERT_EQ(1u, g.Tasks.size());
  EXPECT_EQ(L"b.buj", g.Tasks[0].FileName);
}

TEST(TaskProperties, StatusModes) {
  // The prompt column is what follows /prompt: on the command line, and waits marks the modes, 1
  // and 3, that also get /wait.
  struct {
    int mode;
    std::wstring text, prompt;
    bool waits;
  } cases[] = {{0, L"None", L"quiet", false},
               {1, L"Close automatically", L"delay", true},
               {2, L"Always wait for prompt", L"wait", false},
               {3, L"Wait for prompt only on errors", L"error", true},
               {4, L"Show only on errors", L"silent", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, StatusModeText(c.mode)) << c.mode;
    EXPECT_EQ(c.prompt, StatusPromptValue(StatusModePrompt(c.mode))) << c.mode;
    EXPECT_EQ(c.waits, StatusModeWaits(c.mode)) << c.mode;
  }
}

TEST(TaskProperties, AccountSplitsAtTheFirstBackslash) {
  struct {
    std::wstring account, domain, user;
  } cases[] = {{L"user", L"", L"user"},
               {L"dom\\user", L"dom", L"user"},
               {L"a\\b\\c", L"a", L"b\\c"},
               {L"\\user", L"", L"user"},
               {L"", L"", L""}};
  for (const auto& c : cases) {
    // Preset, so that an output SplitAccount left unset would show as x where an empty text is
    // expected.
    std::wstring domain = L"x", user = L"x";
    SplitAccount(c.account, domain, user);
    EXPECT_EQ(c.domain, domain) << c.account;
    EXPECT_EQ(c.user, user) << c.account;
  }
}

TEST(TaskProperties, GroupNamesThatCannotBePassedOnACommandLine) {
  // A comma or a quote is refused anywhere, a slash or a hyphen just at the start: a-b/c passes
  // and -term does not. Each refused character is returned once, though -a,"b",c holds the comma
  // and the quote twice.
  struct {
    std::wstring name, invalid;
  } cases[] = {{L"Daily backup", L""},     {L"a-b/c", L""},         {L"x,y", L","},
               {L"say \"hi\"", L"\""},     {L"/force", L"/"},       {L"-term", L"-"},
               {L"-a,\"b\",c", L"-,\""},   {L"", L""}};
  for (const auto& c : cases) EXPECT_EQ(c.invalid, InvalidGroupNameChars(c.name)) << c.name;
}

class SettingsFile : public testing::Test {
 protected:
  std::wstring File() const { return dir_ / L"Ostrelo.ini"; }
  TempDir dir_;
};

TEST_F(SettingsFile, RoundTrip) {
  // An earlier, longer list: Task00..Task12, and a Global section.
  std::string old = "[Global]\r\nOld=1\r\n[Other]\r\nKeep=yes\r\n[Config]\r\nTaskCount=13\r\n";
  for (int n = 0; n < 13; ++n) {
    char s[64];
    // Stale is a key the writer does not know: it disappears from a section that is written anew
    // and so shows which sections were left alone.
    snprintf(s, sizeof s, "[Task%02d]\r\nDescription=old%d\r\nStale=1\r\n", n, n);
    old += s;
  }
  WriteBytes(File(), old);

  const std::wstring present = dir_ / L"present.buj";
  WriteBytes(present, "x");
  TStarterSettings s;
  s.Top = 11;
  s.Left = 22;
  s.Height = 400;
  s.Width = 500;
  s.LastTask = L"g3";
  s.LastDir = L"C:\\jobs\\";
  s.Mail.SMTP = L"smtp.example.org";
  s.Mail.Port = 587;
  s.Mail.Username = L"mailer";
  s.Mail.Password = "MailSecret77";
  s.Mail.Recipients = L"a@example.org,b@example.org";
  s.Mail.Subject = L"Report";
  s.Mail.Sender = L"me";
  s.Mail.ReplyTo = L"me@example.org";
  s.Mail.SecureMode = stRequired;
  s.Mail.Enabled = true;
  s.Mail.WriteLog = true;
  // Eleven groups carry the section numbers past 09; the number of files per group runs 0, 1, 2, 3
  // and starts over.
  for (int n = 0; n < 11; ++n) s.Groups.push_back(Group(L"g" + std::to_wstring(n), n % 4));
  s.Groups[1].Desc = L"";  // written as its section name
  TTaskProperties& g = s.Groups[3];
  g.User = L"dom\\backup";
  g.Pwd = "GroupSecret42";
  g.PwdPrompt = false;
  g.AltLogDir = L"D:\\logs";
  g.NoSplash = g.PlaySound = g.ParProc = g.RunAs = true;
  g.StartDelay = 30;
  g.Delay = 7;
  g.Status = 3;
  g.Tasks = {{present, true}, {dir_ / L"missing file.buj", true}, {L"C:\\x\\unchecked.buj", false}};
  WriteStarterSettings(File(), s, L"Ostrelo", L"4.4.0.1");

  const std::wstring text = FileText(File());
  // The Global section is removed, while the section Other is kept.
  EXPECT_EQ(std::wstring::npos, text.find(L"[Global]"));
  EXPECT_THAT(text, HasSubstr(L"[Other]\r\nKeep=yes\r\n"));
  EXPECT_THAT(text, HasSubstr(L"Program=Ostrelo\r\nVersion=4.4.0.1\r\n"));
  EXPECT_THAT(text, HasSubstr(L"Height=400\r\nWidth=500\r\n"));
  EXPECT_THAT(text, HasSubstr(L"TaskCount=11\r\n"));
  EXPECT_THAT(text, HasSubstr(L"[Task00]\r\nDescription=g0\r\n"));
  EXPECT_THAT(text, HasSubstr(L"[Task01]\r\nDescription=Task01\r\n"));
  EXPECT_THAT(text, HasSubstr(L"[Task10]\r\nDescription=g10\r\n"));
  EXPECT_THAT(text, HasSubstr(L"[Task11]\r\nDescription=old11\r\nStale=1\r\n"));  // left, unread
  EXPECT_THAT(text, HasSubstr(L"[Task12]\r\nDescription=old12\r\nStale=1\r\n"));
  // Thirteen old sections had the key and eleven were rewritten, which leaves Task11 and Task12.
  EXPECT_EQ(2u, [&] {
    size_t n = 0;
    for (size_t p = text.find(L"Stale=1"); p != std::wstring::npos; p = text.find(L"Stale=1", p + 1)) ++n;
    return n;
  }());
  // A leading # marks an unchecked file, and numbers have two digits. A file that is not on the
  // disk is written all the same.
  EXPECT_THAT(text, HasSubstr(L"TaskFile00=" + present + L"\r\nTaskFile01=" + (dir_ / L"missing file.buj") +
                              L"\r\nTaskFile02=#C:\\x\\unchecked.buj\r\n"));
  EXPECT_EQ(std::wstring::npos, text.find(L"WriteLog"));
  // Passwords only as short-secret texts that decrypt back.
  EXPECT_EQ(std::wstring::npos, text.find(L"GroupSecret42"));
  EXPECT_EQ(std::wstring::npos, text.find(L"MailSecret77"));
  {
    const auto ini = TUnicodeIniFile::CreateForRead(File());
    EXPECT_EQ("GroupSecret42", DecryptSecretText(ini.ReadString(L"Task03", L"Password", L"")));
    EXPECT_EQ("MailSecret77", DecryptSecretText(ini.ReadString(L"Mail", L"Password", L"")));
  }

  TStarterSettings r;
  ReadStarterSettings(File(), r);
  EXPECT_EQ(11, r.Top);
  EXPECT_EQ(22, r.Left);
  EXPECT_EQ(L"g3", r.LastTask);
  EXPECT_EQ(L"C:\\jobs\\", r.LastDir);
  EXPECT_EQ(L"smtp.example.org", r.Mail.SMTP);
  EXPECT_EQ(587, r.Mail.Port);
  EXPECT_EQ(L"mailer", r.Mail.Username);
  EXPECT_EQ("MailSecret77", r.Mail.Password);
  EXPECT_EQ(L"a@example.org,b@example.org", r.Mail.Recipients);
  EXPECT_EQ(L"Report", r.Mail.Subject);
  EXPECT_EQ(L"me", r.Mail.Sender);
  EXPECT_EQ(L"me@example.org", r.Mail.ReplyTo);
  EXPECT_EQ(stRequired, r.Mail.SecureMode);
  EXPECT_TRUE(r.Mail.Enabled);
  EXPECT_FALSE(r.Mail.WriteLog);
  ASSERT_EQ(11u, r.Groups.size());
  for (int n = 0; n < 11; ++n) {
    EXPECT_EQ(n, r.Groups[n].Index);
    EXPECT_EQ(s.Groups[n].Tasks.size(), r.Groups[n].Tasks.size()) << n;
  }
  // The empty name does not survive the round trip: it was written as the section's name and is
  // read back as such.
  EXPECT_EQ(L"Task01", r.Groups[1].Desc);
  const TTaskProperties& h = r.Groups[3];
  EXPECT_EQ(L"g3", h.Desc);
  EXPECT_EQ(L"dom\\backup", h.User);
  EXPECT_EQ("GroupSecret42", h.Pwd);
  EXPECT_FALSE(h.PwdPrompt);
  EXPECT_EQ(L"D:\\logs", h.AltLogDir);
  EXPECT_TRUE(h.NoSplash && h.PlaySound && h.ParProc && h.RunAs);
  EXPECT_EQ(30, h.StartDelay);
  EXPECT_EQ(7, h.Delay);
  EXPECT_EQ(3, h.Status);
  ASSERT_EQ(3u, h.Tasks.size());  // the missing file is kept
  EXPECT_EQ(present, h.Tasks[0].FileName);
  EXPECT_TRUE(h.Tasks[0].Checked);
  EXPECT_EQ(dir_ / L"missing file.buj", h.Tasks[1].FileName);
  EXPECT_TRUE(h.Tasks[1].Checked);
  EXPECT_EQ(L"C:\\x\\unchecked.buj", h.Tasks[2].FileName);
  EXPECT_FALSE(h.Tasks[2].Checked);

  // A shorter list later: the file reads only TaskCount sections.
  r.Groups.resize(2);
  WriteStarterSettings(File(), r, L"Ostrelo", L"4.4.0.1");
  TStarterSettings shorter;
  ReadStarterSettings(File(), shorter);
  EXPECT_EQ(2u, shorter.Groups.size());
  // Dropped groups stay in the file as unread sections, so its text alone does not tell which
  // groups exist; TaskCount does.
  EXPECT_THAT(FileText(File()), HasSubstr(L"[Task05]\r\nDescription=g5\r\n"));
}

TEST_F(SettingsFile, MissingKeysTakeTheirDefaults) {
  WriteBytes(File(),
             "[Config]\r\nTaskCount=2\r\nLastTask=C:\\jobs\\name\r\n"
             "[Mail]\r\nSMTP=smtp.example.org\r\nEnabled=1\r\nUseTLS=9\r\n"
             "[Task00]\r\nCount=3\r\nTaskFile00=\r\nTaskFile01=#\r\nTaskFile02=b.buj\r\nTaskFile03=beyond.buj\r\n"
             "[Task01]\r\nDescription=\r\nStatusWindow=7\r\n");
  TStarterSettings s;
  // The file has no position, and the values passed in must stay as they are.
  s.Top = 5;
  s.Left = 6;
  ReadStarterSettings(File(), s);
  EXPECT_EQ(5, s.Top);
  EXPECT_EQ(6, s.Left);
  EXPECT_EQ(L"C:\\jobs\\", s.LastDir);  // the folder part of LastTask
  EXPECT_FALSE(s.Mail.Enabled);         // no recipients
  EXPECT_EQ(25, s.Mail.Port);
  EXPECT_EQ(L"Ostrelo", s.Mail.Sender);
  EXPECT_EQ(L"Ostrelo error report", s.Mail.Subject);
  // UseTLS=9 is outside the known modes and falls back to none; StatusWindow=7 in the second group
  // likewise falls back to 1.
  EXPECT_EQ(stNone, s.Mail.SecureMode);
  ASSERT_EQ(2u, s.Groups.size());
  const TTaskProperties& g = s.Groups[0];
  EXPECT_EQ(L"Task00", g.Desc);
  EXPECT_TRUE(g.PwdPrompt);
  EXPECT_TRUE(g.PlaySound);
  EXPECT_FALSE(g.ParProc);
  EXPECT_EQ(5, g.Delay);
  EXPECT_EQ(0, g.StartDelay);
  EXPECT_EQ(1, g.Status);
  // Count=3 covers entries 00 to 02: the first is empty, the second is a # without a name, and
  // neither becomes a task. TaskFile03 lies past the count.
  ASSERT_EQ(1u, g.Tasks.size());
  EXPECT_EQ(L"b.buj", g.Tasks[0].FileName);
  EXPECT_EQ(L"", s.Groups[1].Desc);  // an empty value stays empty
  EXPECT_EQ(1, s.Groups[1].Status);

  // Mail stays off unless Enabled is set and both a server and recipients are given.
  struct {
    const char* mail;
    bool enabled;
  } cases[] = {{"SMTP=s\r\nRecipients=r\r\nEnabled=1\r\n", true},
               {"SMTP=s\r\nRecipients=r\r\nEnabled=0\r\n", false},
               {"Recipients=r\r\nEnabled=1\r\n", false},
               {"SMTP=s\r\nRecipients=\r\nEnabled=1\r\n", false}};
  for (const auto& c : cases) {
    WriteBytes(File(), std::string("[Mail]\r\n") + c.mail);
    TStarterSettings m;
    ReadStarterSettings(File(), m);
    EXPECT_EQ(c.enabled, m.Mail.Enabled) << c.mail;
  }
}

TEST_F(SettingsFile, UnreadableFileIsNeverOverwritten) {
  const std::string content = "[Config]\r\nTaskCount=1\r\n[Task00]\r\nDescription=keep\r\n";
  WriteBytes(File(), content);
  // Share mode 0 keeps others from opening the file for reading or writing until the handle is
  // closed, so both calls below fail.
  HANDLE lock = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  TStarterSettings s;
  EXPECT_ANY_THROW(ReadStarterSettings(File(), s));
  s.Groups.push_back(Group(L"new", 1));
  EXPECT_ANY_THROW(WriteStarterSettings(File(), s, L"Ostrelo", L"1"));
  // Closed first, since ReadBytes could not open the locked file either.
  CloseHandle(lock);
  EXPECT_EQ(content, ReadBytes(File()));

  // A password the file cannot keep fails before the file is touched.
  s.Groups[0].Pwd = std::string(SecretLen + 1, 'x');
  // The password is one character over the limit. The lock is gone by now, so the password alone
  // makes the write fail.
  EXPECT_ANY_THROW(WriteStarterSettings(File(), s, L"Ostrelo", L"1"));
  EXPECT_EQ(content, ReadBytes(File()));
}

// Counts name how far to read, never what is there: only sections and keys
// the file holds become groups and task files.
TEST_F(SettingsFile, CountsBoundTheReadingOnly) {
  // The third row traces it: TaskCount=3 covers the numbers 0 to 2, Task00 and task02 exist, case
  // does not matter, and the gap at 1 is passed over, which makes two groups. Task03 lies at the
  // count; Task1, Task001 and Task0x are not in the two-digit form. In the fifth row Count=2
  // covers TaskFile00 and TaskFile01, of which one is there.
  struct {
    const char* text;
    std::vector<size_t> tasks;  // task files per group read
  } cases[] = {
      {"[Config]\r\nTaskCount=2147483647\r\n[Task00]\r\n[Task01]\r\n", {0, 0}},
      {"[Config]\r\nTaskCount=-3\r\n[Task00]\r\n", {}},
      // a gap, a section at the count, names TaskNN does not make
      {"[Config]\r\nTaskCount=3\r\n[Task00]\r\n[task02]\r\n[Task03]\r\n[Task1]\r\n[Task001]\r\n[Task0x]\r\n", {0, 0}},
      {"[Config]\r\nTaskCount=1\r\n[Task00]\r\nCount=2147483647\r\nTaskFile00=a\r\nTaskFile01=b\r\n", {2}},
      {"[Config]\r\nTaskCount=1\r\n[Task00]\r\nCount=2\r\nTaskFile01=b\r\nTaskFile02=c\r\nTaskFile1=d\r\n", {1}},
      {"[Config]\r\nTaskCount=1\r\n[Task00]\r\nCount=99999999999\r\nTaskFile00=a\r\n", {0}},  // no number: 0
  };
  for (const auto& c : cases) {
    WriteBytes(File(), c.text);
    TStarterSettings s;
    ReadStarterSettings(File(), s);
    std::vector<size_t> tasks;
    for (const auto& g : s.Groups) tasks.push_back(g.Tasks.size());
    EXPECT_EQ(c.tasks, tasks) << c.text;
    // The index is the place in the list, not the section's number: task02 becomes 1.
    for (size_t n = 0; n < s.Groups.size(); ++n) EXPECT_EQ(static_cast<int>(n), s.Groups[n].Index) << c.text;
  }
}

// Damaged and hostile files: each is read within moments, into settings or
// into a refusal that names the file; a file read is written back with all
// it gave, one refused is never written.
TEST_F(SettingsFile, DamagedFiles) {
  const std::wstring one = L"[Config]\r\nTaskCount=1\r\n[Task00]\r\nDescription=Nightly\r\nCount=1\r\nTaskFile00=a.buj\r\n";
  std::string many = "[Config]\r\nTaskCount=100000\r\n";
  // Padding to two digits stops at 10, so the sections run Task00 to Task09, Task10 and on to
  // Task99999.
  for (int n = 0; n < 100000; ++n) many += "[Task" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "]\r\n";
  std::string files = "[Config]\r\nTaskCount=1\r\n[Task00]\r\nCount=100000\r\n";
  for (int m = 0; m < 100000; ++m)
    files += "TaskFile" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "=f" + std::to_string(m) + "\r\n";
  // A port too large for an int, a negative security mode, a 200,000 character password and
  // 100,000 recipients: the section must still be read, not refused.
  std::string mail = "[Mail]\r\nSMTP=smtp.example.org\r\nPort=99999999999\r\nUseTLS=-7\r\nEnabled=1\r\nPassword=";
  for (int i = 0; i < 100000; ++i) mail += "Z9";
  mail += "\r\nRecipients=";
  for (int i = 0; i < 100000; ++i) mail += std::to_string(i) + "@example.org,";
  mail += "\r\n";

  // A file is refused when no section can be made out in it: zero bytes, binary data or headers
  // without their closing bracket. One readable section is enough, so the mail row passes with 0
  // groups. The s suffix keeps the bytes behind the NUL in the second row, where a plain literal
  // would end.
  struct {
    const char* name;
    std::string bytes;
    int groups;  // -1: refused
    size_t tasks;
  } cases[] = {
      {"zero bytes", std::string(4096, '\0'), -1, 0},
      {"a NUL in a value", "[Config]\r\nTaskCount=1\r\n[Task00]\r\nDescription=Ni\0ght\r\nCount=1\r\nTaskFile00=a.buj\r\n"s, 1, 1},
      {"cut short by NULs", "[Config]\r\nTaskCount=1\r\n[Task00]\r\nCount=1\r\nTaskFile00=a.buj\r\n" + std::string(512, '\0'), 1, 1},
      {"binary", "\x01\x02\x03\xFF\xFE\xFD garbage\r\nno=section", -1, 0},
      {"UTF-16LE without mark", EncodeText(one, teUTF16LENoBOM), 1, 1},
      {"UTF-16BE with mark", EncodeText(one, teUTF16BE), 1, 1},
      {"UTF-16BE without mark", EncodeText(one, teUTF16BENoBOM), 1, 1},
      {"no closing brackets", "[Config\r\nTaskCount=1\r\n[Task00\r\nCount=1\r\nTaskFile00=a.buj\r\n", -1, 0},
      {"huge counts", "[Config]\r\nTaskCount=2147483647\r\n[Task00]\r\nCount=2147483647\r\nTaskFile00=a.buj\r\n", 1, 1},
      {"100,000 groups", many, 100000, 0},
      {"100,000 task files", files, 1, 100000},
      {"hostile mail section", mail, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(File(), c.bytes);
    TStarterSettings s;
    try {
      ReadStarterSettings(File(), s);
    } catch (const Exception& e) {
      EXPECT_EQ(-1, c.groups) << WideToUtf8(e.Message);
      EXPECT_THAT(e.Message, HasSubstr(File()));
      // Writing must fail as well, or the refused file would be replaced by settings that hold
      // none of its contents.
      EXPECT_ANY_THROW(WriteStarterSettings(File(), s, L"Ostrelo", L"1"));
      EXPECT_EQ(c.bytes, ReadBytes(File()));
      continue;
    }
    size_t tasks = 0;
    for (const auto& g : s.Groups) tasks += g.Tasks.size();
    EXPECT_EQ(c.groups, static_cast<int>(s.Groups.size()));
    EXPECT_EQ(c.tasks, tasks);
    WriteStarterSettings(File(), s, L"Ostrelo", L"1");
    TStarterSettings again;
    ReadStarterSettings(File(), again);
    // Compared with the first read and not with the bytes: damaged values such as the port are
    // settled on reading, and from there on must stay the same.
    EXPECT_EQ(s.Mail.SMTP, again.Mail.SMTP);
    EXPECT_EQ(s.Mail.Port, again.Mail.Port);
    EXPECT_EQ(s.Mail.Recipients, again.Mail.Recipients);
    EXPECT_EQ(s.Mail.SecureMode, again.Mail.SecureMode);
    ASSERT_EQ(s.Groups.size(), again.Groups.size());
    for (size_t n = 0; n < s.Groups.size(); ++n) {
      EXPECT_EQ(s.Groups[n].Desc, again.Groups[n].Desc);
      EXPECT_EQ(s.Groups[n].Tasks.size(), again.Groups[n].Tasks.size());
    }
  }
}

// ---- the main program's log of a task file ----

TEST(BackupLogName, WhereTheLogOfATaskIs) {
  TempDir dir;
  const std::wstring logDir = dir / L"logs";
  // The folder has to exist, or the log would be looked for in the default directory, as with the
  // folder gone below.
  CreateDirectoryW(logDir.c_str(), nullptr);
  // An empty LogName writes no such key, which is the case of a task with the default log name.
  auto task = [&](const std::wstring& Name, const std::string& LogName) {
    WriteBytes(dir / Name, "[Global]\r\n" + (LogName.empty() ? "" : "LogName=" + LogName + "\r\n"));
    return dir / Name;
  };
  const std::wstring qv = L"C:\\Programs\\Velmora\\Velmora.exe";
  // A task file that is missing or not named has no log, and the result is empty.
  EXPECT_EQ(L"", GetBackupLogName(dir / L"missing.buj", logDir, qv));
  EXPECT_EQ(L"", GetBackupLogName(L"", logDir, qv));
  const std::wstring plain = task(L"Night.buj", "");
  // Without LogName the log is named after the program, Velmora.exe giving Velmora.log.
  EXPECT_EQ(logDir + L"\\Velmora.log", GetBackupLogName(plain, logDir, qv));
  // A log folder that does not exist counts like an empty one: both lead to GetLogDirectory.
  EXPECT_EQ(JoinPath(GetLogDirectory(), L"Velmora.log"), GetBackupLogName(plain, dir / L"gone", qv));
  EXPECT_EQ(JoinPath(GetLogDirectory(), L"Velmora.log"), GetBackupLogName(plain, L"", qv));
  // %taskname% stands for the task file's name without its extension and matches in either case,
  // so Week.buj gives Week-run.txt and the %TaskName% below works too.
  const std::wstring named = task(L"Week.buj", "%taskname%-run.txt");
  EXPECT_EQ(logDir + L"\\Week-run.txt", GetBackupLogName(named, logDir, qv));
  const std::wstring full = task(L"Full.buj", "C:\\Logs\\%TaskName%.log");
  EXPECT_EQ(L"C:\\Logs\\Full.log", GetBackupLogName(full, logDir, qv));
}

}  // namespace
