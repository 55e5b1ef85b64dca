/*
 * Writes backup and restore task files into a temporary folder, reads them back and compares the
 * result key by key with the expected format. Parse splits a file into lines and sections without
 * help from the code under test, so a mistake shared by writer and reader still shows.
 * CheckSecrets has to run on a section before the comparison, because it replaces the encrypted
 * texts with a fixed mark. The fixture pins LanguageCode, which the default drive text depends on,
 * and hands its Recorder to the writers, so tests can check both success and the reported error.
 */
#include "mailprofile_backup/TaskFiles.h"
#include "crypto_mail/crypto/Crypt.h"
#include "foundation/LangUtils.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using TKeys = std::vector<std::pair<std::wstring, std::wstring>>;
// Keys stay in file order and duplicates are kept, so comparing two lists also catches a moved or
// doubled key.
struct TSection {
  std::wstring Name;
  TKeys Keys;
};

// The file as the main program sees it, parsed here on its own: byte-order
// mark FF FE, UTF-16LE lines ending in CR LF, "[name]" headers, key=value.
struct TParsedFile {
  std::string Bom;
  // Blank lines are kept here too, although they add nothing to Sections.
  std::vector<std::wstring> Lines;
  std::vector<TSection> Sections;

  // Gives the first section of that name, or null. The pointer leads into Sections and holds only
  // while the TParsedFile lives unchanged.
  const TSection* Find(const std::wstring& Name) const {
    for (const TSection& S : Sections)
      if (S.Name == Name) return &S;
    return nullptr;
  }
  // A section that is absent and one without keys both give an empty list; Find tells them apart.
  TKeys Keys(const std::wstring& Name) const {
    const TSection* S = Find(Name);
    return S ? S->Keys : TKeys{};
  }
  // The "<missing>" mark separates an absent key from one stored with an empty value, which
  // several tests rely on: Mask009 must be present and empty, while SendLog must be gone.
  std::wstring Value(const std::wstring& Section, const std::wstring& Key) const {
    // Keys returns a copy; the loop keeps it alive until it ends, and the value is copied out
    // before that.
    for (const auto& K : Keys(Section))
      if (K.first == Key) return K.second;
    return L"<missing>";
  }
};

// Works in two passes: first the text is cut into lines, then the lines are sorted into sections.
// The file must hold at least the two mark bytes, since they are skipped without looking; the
// caller checks Bom itself.
TParsedFile Parse(const std::wstring& File) {
  const std::string Bytes = testsupport::ReadBytes(File);
  TParsedFile P;
  P.Bom = Bytes.substr(0, 2);
  // wchar_t is two bytes on Windows, so the bytes after the mark can be taken as UTF-16 units
  // directly; the byte count is halved for the same reason.
  const std::wstring Text(reinterpret_cast<const wchar_t*>(Bytes.data() + 2), (Bytes.size() - 2) / 2);
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const size_t End = Text.find(L"\r\n", Pos);
    EXPECT_NE(End, std::wstring::npos) << "every line ends with CR LF";
    // Leaving the loop is needed as well as the failed expectation: npos + 2 wraps round to 1, and
    // the loop would start over near the beginning of the text.
    if (End == std::wstring::npos) break;
    P.Lines.push_back(Text.substr(Pos, End - Pos));
    Pos = End + 2;
  }
  for (const std::wstring& L : P.Lines) {
    // Skipped before front() and back() are called, which an empty string does not allow.
    if (L.empty()) continue;
    if (L.front() == L'[' && L.back() == L']') {
      // "[Mail]" has 6 characters, so 4 are taken from position 1, giving "Mail".
      P.Sections.push_back({L.substr(1, L.size() - 2), {}});
    } else if (!P.Sections.empty()) {
      // Only the first equals sign separates, so a value may contain more of them. A line without
      // one becomes a key with an empty value. Lines ahead of the first header belong to no
      // section and are left out.
      const size_t Eq = L.find(L'=');
      P.Sections.back().Keys.emplace_back(L.substr(0, Eq), Eq == std::wstring::npos ? L"" : L.substr(Eq + 1));
    }
  }
  return P;
}

// Writes Text unchanged behind the byte-order mark, so the caller supplies the CR LF line ends.
// Tests use it for files that the task writers would not produce themselves.
void WriteUtf16(const std::wstring& File, const std::wstring& Text) {
  std::string Bytes = "\xFF\xFE";
  Bytes.append(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(wchar_t));
  testsupport::WriteBytes(File, Bytes);
}

// Takes the stored text back to the clear one with the suite's key: narrow to ANSI, decrypt, widen
// again.
std::wstring Decrypt(const std::wstring& Text) {
  return AnsiToWide(DecryptString(DescrambleKey(SuiteKeyText), WideToAnsi(Text)));
}

// Takes the secret texts out of a section, checks that each decrypts to
// what is expected, and leaves "<secret>" in their place.
void CheckSecrets(TKeys& Keys, std::initializer_list<std::pair<const wchar_t*, std::wstring>> Secrets) {
  for (const auto& S : Secrets)
    for (auto& K : Keys)
      if (K.first == S.first) {
        // An empty password is stored as an empty value, not as an encrypted empty text.
        if (S.second.empty()) {
          EXPECT_EQ(K.second, L"") << S.first;
        } else {
          // The stored length does not follow the password: the 12 characters of "task-pass-99"
          // and the 10 of "zip-key-55" both give 105.
          EXPECT_EQ(K.second.size(), 105u) << S.first;
          EXPECT_EQ(Decrypt(K.second), S.second) << S.first;
        }
        // The mark goes in even when a check above failed, so one bad secret does not also make
        // the list comparison fail.
        K.second = L"<secret>";
      }
}

class TaskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // LanguageCode is shared by the whole process. It is saved here and put back in TearDown,
    // because one test switches it to "de" and later tests would otherwise get that language's
    // default texts.
    SavedLanguage = LanguageCode;
    LanguageCode = L"en";
  }
  void TearDown() override { LanguageCode = SavedLanguage; }

  // A task with every setting away from its default.
  static TBackupTask FullTask() {
    TBackupTask T;
    // The double quotes test the note's storage form: they are written as # and come back as
    // quotes on loading.
    T.Note = L"Mail of \"Anna\"";
    T.DriveId = L"Drive?";
    T.Compress = false;
    // Stored as SendMail=2. Loading keeps a mail mode only if server and recipients are filled in,
    // so both are set below.
    T.MailMode = mmError;
    T.MailData.SMTP = L"smtp.example.org";
    T.MailData.Password = L"mail-pass-77";
    T.MailData.Recipients = L"anna@example.org";
    T.MailData.CryptKey = "zip-key-55";
    // Stored as AsZip=2, with CryptKey encrypted under [Mail] Encrypt.
    T.MailData.ZipMode = zmEncrypt;
    // The comma and the space lie inside the quotes, so this has to stay one attachment and end up
    // as the single key Attachment0.
    T.MailData.Attachments = L"\"C:\\A Dir\\x,y.txt\"";
    // Must not be 0, or FixPassword would read back as false.
    T.Encrypt = 3;
    T.FixPassword = true;
    T.Password = "task-pass-99";
    T.LogFile = 2;
    // UseRecycler survives loading only together with SyncMode 1.
    T.SyncMode = 1;
    T.UseRecycler = true;
    return T;
  }
  // What the writer needs besides the task itself. Tests change single fields of the copy they
  // get, such as an empty LogDir.
  static TBackupSources Sources() {
    TBackupSources S;
    S.Destination = L":Backup:\\Mail\\%date%";
    S.LogDir = L"D:\\Logs";
    // The closing backslash must not reach the file: [Dir000] Source ends in "x1.default", and
    // "\calendar-data" is added for [Dir001].
    S.ProfileDir = L"C:\\Users\\anna\\Profiles\\x1.default\\";
    S.IncludeCalendar = false;
    // The comma becomes "|" in the Filter key of [Dir000], while ExcludedTypes keeps its commas in
    // Exclude.
    S.ExcludedFiles = L"parent.lock,global-messages-db.sqlite";
    S.ExcludedTypes = L"SQLITE-SHM,SQLITE-WAL";
    // Splits into four items: "tmp*", an empty one, "old" and another empty one after the last
    // comma. Behind the six default masks they become Mask006 to Mask009, which makes Count 10.
    S.ExcludedDirs = L"tmp*,,old,";
    S.ProgVersion = L"4.6.1";
    return S;
  }
  // Passes the fixture's Recorder along, so a failed write leaves its message there for the test
  // to inspect.
  bool Write(const std::wstring& File, const TBackupTask& T, const TBackupSources& S = Sources()) {
    return WriteBackupTask(File, T, S, Recorder);
  }

  testsupport::TempDir Dir;
  testsupport::TRecorder Recorder;
  std::wstring SavedLanguage;
};

// Expected value of NoCompTypes, compared character by character, so order and commas matter as
// well.
const std::wstring kNoCompTypes =
    L"7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,"
    L"png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

}  // namespace

// Compares whole sections, not single keys, so an added, dropped or moved key fails the test. This
// is where a deliberate change of the format has to be entered.
TEST_F(TaskFiles, NewBackupTaskHoldsEveryKeyOfTheFormat) {
  const std::wstring File = Dir / L"tb-x1.buj";
  ASSERT_TRUE(Write(File, FullTask()));
  EXPECT_TRUE(Recorder.Reports.empty());
  const TParsedFile P = Parse(File);

  EXPECT_EQ(P.Bom, "\xFF\xFE");
  // An assertion that ends the test, because the next two lines index into Lines.
  ASSERT_GE(P.Lines.size(), 2u);
  EXPECT_EQ(P.Lines[0], L"[Unicode]");
  EXPECT_EQ(P.Lines[1], L"Encoding=UTF-16LE");

  std::vector<std::wstring> Names;
  for (const TSection& S : P.Sections) Names.push_back(S.Name);
  // Section order is part of the check: [Unicode] leads, and the two folder sections close the
  // file, matching DirCount=2.
  EXPECT_EQ(Names, (std::vector<std::wstring>{L"Unicode", L"Global", L"Mail", L"DirFilter", L"Dir000", L"Dir001"}));

  EXPECT_EQ(P.Keys(L"Unicode"),
            (TKeys{{L"Encoding", L"UTF-16LE"}, {L"Program", L"Velmora"}, {L"Version", L"4.6.1"}}));

  // A copy, since CheckSecrets overwrites the password in it.
  TKeys Global = P.Keys(L"Global");
  CheckSecrets(Global, {{L"Password", L"task-pass-99"}});
  const TKeys ExpectedGlobal = {
      {L"FtpBackup", L"0"},        {L"Destination", L":Backup:\\Mail\\%date%"},
      {L"Note", L"Mail of #Anna#"}, {L"DriveId", L"Drive?"},
      {L"SendMail", L"2"},         {L"DeleteFile", L"0"},
      {L"DeleteDirs", L"0"},       {L"Verify", L"0"},
      {L"UseVss", L"0"},           {L"Compress", L"0"},
      {L"CompressAsZip", L"1"},    {L"NoCompTypes", kNoCompTypes},
      {L"Encrypt", L"3"},          {L"FixPassword", L"1"},
      {L"Password", L"<secret>"},  {L"LogFile", L"2"},
      {L"LogName", L"D:\\Logs\\%taskname%.log"},
      {L"Timespan", L"2"},         {L"IgnoreDst", L"1"},
      {L"AllowJunctions", L"0"},   {L"FollowJunctions", L"0"},
      {L"ScanDirectories", L"0"},  {L"NoWriteCache", L"0"},
      {L"TimestampFile", L"0"},    {L"SkipUnavailDir", L"0"},
      {L"DestMode", L"0"},         {L"SyncMode", L"1"},
      {L"UseRecycler", L"1"},      {L"CopySummary", L"0"},
      {L"CopyPermissions", L"0"},  {L"CreationTime", L"1"},
      {L"EmptyDirs", L"1"},        {L"ClearDest", L"0"},
      {L"ArchBit", L"0"},          {L"UseArch", L"0"},
      {L"OnlyArch", L"0"},         {L"DirCount", L"2"},
  };
  EXPECT_EQ(Global, ExpectedGlobal);

  TKeys Mail = P.Keys(L"Mail");
  CheckSecrets(Mail, {{L"Password", L"mail-pass-77"}, {L"Encrypt", L"zip-key-55"}});
  const TKeys ExpectedMail = {
      {L"SMTP", L"smtp.example.org"}, {L"Port", L"25"},        {L"Username", L""},
      {L"Password", L"<secret>"},     {L"Sender", L""},        {L"ReplyTo", L""},
      {L"Recipients", L"anna@example.org"},                    {L"Subject", L""},
      {L"UseTLS", L"0"},              {L"AttachLog", L"0"},    {L"AsZip", L"2"},
      {L"Encrypt", L"<secret>"},      {L"Attachment0", L"\"C:\\A Dir\\x,y.txt\""},
  };
  EXPECT_EQ(Mail, ExpectedMail);

  // The default list, then the "exclude" items; two commas in a row give an empty item.
  const TKeys ExpectedDirFilter = {
      {L"Mask000", L"*cache*"}, {L"Mask001", L"log*"},   {L"Mask002", L"crash*"},
      {L"Mask003", L"calendar-data"}, {L"Mask004", L"backup"}, {L"Mask005", L"datareporting"},
      {L"Mask006", L"tmp*"},    {L"Mask007", L""},       {L"Mask008", L"old"},
      {L"Mask009", L""},        {L"Count", L"10"},
  };
  EXPECT_EQ(P.Keys(L"DirFilter"), ExpectedDirFilter);

  const TKeys ExpectedDir0 = {
      {L"Enabled", L"1"},
      {L"Source", L"C:\\Users\\anna\\Profiles\\x1.default"},
      {L"Volume", L""},
      {L"Regular", L"0"},
      {L"FilterMode", L"2"},
      {L"Filter", L"parent.lock|global-messages-db.sqlite"},
      {L"ExtRegular", L"0"},
      {L"ExtFilterMode", L"0"},
      {L"ExtFilter", L"*"},
      {L"Attributes", L"0"},
      {L"SyncCount", L"0"},
      {L"BackupMode", L"1"},
      {L"Exclude", L"SQLITE-SHM,SQLITE-WAL"},
      {L"DirFilter", L"*cache*,log*,crash*,calendar-data,backup,datareporting,tmp*,,old,"},
      {L"IncludeDirs", L"0"},
      {L"SubCount", L"0"},
  };
  EXPECT_EQ(P.Keys(L"Dir000"), ExpectedDir0);
  const TKeys ExpectedDir1 = {
      {L"Enabled", L"0"},
      {L"Source", L"C:\\Users\\anna\\Profiles\\x1.default\\calendar-data"},
      {L"Volume", L""},
      {L"Regular", L"0"},
      {L"FilterMode", L"0"},
      {L"ExtRegular", L"0"},
      {L"ExtFilterMode", L"0"},
      {L"ExtFilter", L"*"},
      {L"Attributes", L"0"},
      {L"SyncCount", L"0"},
      {L"BackupMode", L"1"},
      {L"Exclude", L""},
      {L"DirFilter", L"backup"},
      {L"IncludeDirs", L"0"},
      {L"SubCount", L"0"},
  };
  EXPECT_EQ(P.Keys(L"Dir001"), ExpectedDir1);

  // No password in clear, in UTF-16 or in the ANSI code page.
  const std::string Bytes = testsupport::ReadBytes(File);
  // The file is searched in two ways: as UTF-16 text after the mark, and as raw bytes for the
  // narrow form of each secret.
  const std::wstring Text(reinterpret_cast<const wchar_t*>(Bytes.data() + 2), (Bytes.size() - 2) / 2);
  for (const std::wstring Secret : {L"task-pass-99", L"mail-pass-77", L"zip-key-55"}) {
    EXPECT_EQ(Text.find(Secret), std::wstring::npos);
    EXPECT_EQ(Bytes.find(WideToAnsi(Secret)), std::string::npos);
  }
}

// Three stages share one file: a new task's defaults, repeated load and save of that task, and a
// full task written over it. Reusing the file means later stages update an existing task instead
// of creating one.
TEST_F(TaskFiles, DefaultsOfANewTaskAndTheirRoundTrip) {
  const std::wstring File = Dir / L"tb-new.buj";
  TBackupSources S = Sources();
  // Without a log folder LogName is the bare "%taskname%.log", with no leading backslash.
  S.LogDir.clear();
  // No items of the user's own leave the six default masks, hence Count=6 below.
  S.ExcludedDirs.clear();
  // Set before writing, since the default drive text follows the language: "Lw?" here, "Drv?"
  // under "en".
  LanguageCode = L"de";
  ASSERT_TRUE(Write(File, TBackupTask{}, S));
  const TParsedFile P = Parse(File);
  EXPECT_EQ(P.Value(L"Global", L"Note"), L"#Thunderbird mail backup#");
  EXPECT_EQ(P.Value(L"Global", L"DriveId"), L"Lw?");
  EXPECT_EQ(P.Value(L"Global", L"LogName"), L"%taskname%.log");
  EXPECT_EQ(P.Value(L"Global", L"Password"), L"");
  EXPECT_EQ(P.Value(L"Global", L"Compress"), L"1");
  EXPECT_EQ(P.Value(L"DirFilter", L"Count"), L"6");
  EXPECT_EQ(P.Value(L"Mail", L"Port"), L"25");
  // One fewer than the 13 keys of the full task: without an attachment no Attachment0 is written.
  EXPECT_EQ(P.Keys(L"Mail").size(), 12u);

  // The note reads with double quotes and is stored the same way again: no
  // drift from save to save.
  TBackupTask T;
  ASSERT_TRUE(LoadBackupTask(File, T));
  EXPECT_EQ(T.Note, L"\"Thunderbird mail backup\"");
  EXPECT_EQ(T.DriveId, L"Lw?");
  // The writer puts no BackupCount into a new file, so this is the loader's own default.
  EXPECT_EQ(T.BackupCount, 1);
  // Two rounds, so that a conversion that adds or loses a character on each pass would show up in
  // the note.
  for (int Round = 0; Round < 2; ++Round) {
    ASSERT_TRUE(Write(File, T, S));
    ASSERT_TRUE(LoadBackupTask(File, T));
  }
  EXPECT_EQ(Parse(File).Value(L"Global", L"Note"), L"#Thunderbird mail backup#");
  EXPECT_EQ(T.Note, L"\"Thunderbird mail backup\"");

  // A full task reads back as written.
  const TBackupTask Full = FullTask();
  ASSERT_TRUE(Write(File, Full));
  // Starts from the defaults, and the full task differs from them, so a setting the loader fails
  // to read shows as a mismatch.
  TBackupTask R;
  ASSERT_TRUE(LoadBackupTask(File, R));
  EXPECT_EQ(R.Note, Full.Note);
  EXPECT_EQ(R.DriveId, Full.DriveId);
  EXPECT_EQ(R.Compress, Full.Compress);
  EXPECT_EQ(R.MailMode, Full.MailMode);
  EXPECT_EQ(R.MailData.Password, Full.MailData.Password);
  EXPECT_EQ(R.MailData.CryptKey, Full.MailData.CryptKey);
  EXPECT_EQ(R.MailData.ZipMode, zmEncrypt);
  EXPECT_EQ(R.MailData.Attachments, Full.MailData.Attachments);
  EXPECT_EQ(R.Encrypt, Full.Encrypt);
  EXPECT_EQ(R.FixPassword, Full.FixPassword);
  EXPECT_EQ(R.Password, Full.Password);
  EXPECT_EQ(R.LogFile, Full.LogFile);
  EXPECT_EQ(R.SyncMode, Full.SyncMode);
  EXPECT_EQ(R.UseRecycler, Full.UseRecycler);
}

// Starts from a file with sections and keys the writer does not produce, loads it, clears the mail
// data and saves. Most sections are merged key by key, but [Mail] is replaced as a whole.
TEST_F(TaskFiles, UpdateKeepsForeignSectionsAndKeys) {
  const std::wstring File = Dir / L"tb-x1.buj";
  WriteUtf16(File,
             L"[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Velmora\r\nVersion=6.2\r\n\r\n"
             L"[Global]\r\nName=Kept\r\nNote=#Own note#\r\nBackupCount=7\r\nCompress=1\r\n\r\n"
             L"[Mail]\r\nSMTP=old.example.org\r\nSendLog=1\r\nAttachment5=C:\\gone.txt\r\n\r\n"
             L"[Schedule]\r\nDays=127\r\n\r\n"
             L"[DirFilter]\r\nMask000=a\r\nMask010=x10\r\nMask011=x11\r\nCount=12\r\n\r\n"
             L"[Dir001]\r\nFilter=*.ics\r\nSubDir000=\"keep\"\r\n\r\n");
  TBackupTask T;
  ASSERT_TRUE(LoadBackupTask(File, T));
  EXPECT_EQ(T.Note, L"\"Own note\"");
  EXPECT_EQ(T.BackupCount, 7);
  // SendLog=1 is read into LogMode, though the key itself does not outlive the save below.
  EXPECT_EQ(T.MailData.LogMode, mmAlways);
  // Attachment5 is found although numbers 0 to 4 are absent, so a gap in the numbering does not
  // end the search.
  EXPECT_EQ(T.MailData.Attachments, L"C:\\gone.txt");
  // Empties the mail settings, so any old value still found under [Mail] afterwards could only
  // come from the file.
  ClearMailData(T.MailData);
  ASSERT_TRUE(Write(File, T));

  const TParsedFile P = Parse(File);
  EXPECT_EQ(P.Value(L"Global", L"Name"), L"Kept");
  EXPECT_EQ(P.Value(L"Global", L"Note"), L"#Own note#");
  // Kept by the merge: BackupCount is not among the keys written for a new task.
  EXPECT_EQ(P.Value(L"Global", L"BackupCount"), L"7");
  EXPECT_EQ(P.Value(L"Schedule", L"Days"), L"127");
  // Filter survives here because the writer sets none for [Dir001]; for [Dir000] it does write
  // that key.
  EXPECT_EQ(P.Value(L"Dir001", L"Filter"), L"*.ics");
  EXPECT_EQ(P.Value(L"Dir001", L"SubDir000"), L"\"keep\"");
  // Added by the save, next to the two keys that were kept.
  EXPECT_EQ(P.Value(L"Dir001", L"DirFilter"), L"backup");
  // The older, longer mask list keeps its surplus; Count tells the valid ones.
  EXPECT_EQ(P.Value(L"DirFilter", L"Mask000"), L"*cache*");
  // Present but empty: the last item of the ten new masks, not a missing key.
  EXPECT_EQ(P.Value(L"DirFilter", L"Mask009"), L"");
  EXPECT_EQ(P.Value(L"DirFilter", L"Mask010"), L"x10");
  EXPECT_EQ(P.Value(L"DirFilter", L"Mask011"), L"x11");
  EXPECT_EQ(P.Value(L"DirFilter", L"Count"), L"10");
  // The program information is ours now; [Mail] was erased before writing.
  EXPECT_EQ(P.Value(L"Unicode", L"Version"), L"4.6.1");
  EXPECT_EQ(P.Value(L"Mail", L"SMTP"), L"");
  EXPECT_EQ(P.Value(L"Mail", L"SendLog"), L"<missing>");
  EXPECT_EQ(P.Value(L"Mail", L"Attachment5"), L"<missing>");
}

// Covers a new restore file first and then an existing one. The same R serves both, with only Form
// changed in between.
TEST_F(TaskFiles, RestoreTask) {
  TRestoreTask R;
  R.Source = L"E:\\Backup\\Mail\\";
  R.DestDir = L"C:\\Users\\anna\\Profiles\\x1.default";
  R.ClearDest = true;
  R.LogFile = 2;
  // Ends in a backslash here, unlike the backup sources, and still gives "D:\Logs\%taskname%.log"
  // with a single separator.
  R.LogDir = L"D:\\Logs\\";
  // Written as UnCompress=3 in the list below.
  R.Form = bfZip;
  R.DriveId = L"Drv?";
  R.ProgVersion = L"4.6.1";

  const std::wstring NewFile = Dir / L"tb-x1.rsj";
  ASSERT_TRUE(WriteRestoreTask(NewFile, R, Recorder));
  const TParsedFile P = Parse(NewFile);
  EXPECT_EQ(P.Bom, "\xFF\xFE");
  EXPECT_EQ(P.Lines[0], L"[Unicode]");
  EXPECT_EQ(P.Lines[1], L"Encoding=UTF-16LE");
  // A restore task keeps its settings in [Restore] alone, so a new file must have no [Global]
  // either.
  EXPECT_EQ(P.Find(L"Global"), nullptr);
  const TKeys Expected = {
      {L"Source", L"E:\\Backup\\Mail\\"}, {L"DestDir", L"C:\\Users\\anna\\Profiles\\x1.default"},
      {L"Origin", L"0"},          {L"Overwrite", L"0"},      {L"RestoreMode", L"0"},
      {L"ClearDest", L"1"},       {L"LogFile", L"2"},        {L"LogName", L"D:\\Logs\\%taskname%.log"},
      {L"CreationTime", L"1"},    {L"CopyPermissions", L"0"}, {L"AllowJunctions", L"0"},
      {L"CopySummary", L"0"},     {L"EmptyDirs", L"0"},      {L"UnCompress", L"3"},
      {L"NoDecrypt", L"0"},       {L"Password", L""},        {L"SecurityCopies", L"0"},
      {L"BakSecMode", L"0"},      {L"BakDirs", L"1"},        {L"BakFiles", L"1"},
      {L"BakPrefix", L"~"},       {L"BakSuffix", L"bak"},    {L"SyncSecMode", L"0"},
      {L"SyncDirs", L"1"},        {L"SyncFiles", L"1"},      {L"SyncPrefix", L"_"},
      {L"SyncSuffix", L"sync"},   {L"DriveId", L"Drv?"},     {L"Timespan", L"2"},
      {L"IgnoreDst", L"1"},       {L"FtpBackup", L"0"},
  };
  EXPECT_EQ(P.Keys(L"Restore"), Expected);
  EXPECT_EQ(P.Keys(L"Unicode"),
            (TKeys{{L"Encoding", L"UTF-16LE"}, {L"Program", L"Velmora"}, {L"Version", L"4.6.1"}}));

  // An existing restore task loses [Global] and DirPrefix, and keeps the rest.
  const std::wstring OldFile = Dir / L"old.rsj";
  WriteUtf16(OldFile,
             L"[Global]\r\nDestination=X:\\\r\n\r\n[Restore]\r\nDirPrefix=pre\r\nFilter=*.msf\r\nUnCompress=1\r\n\r\n"
             L"[Extra]\r\nA=1\r\n\r\n");
  // The second write uses another form, so it is not a plain repeat of the first.
  R.Form = bfGzip;
  ASSERT_TRUE(WriteRestoreTask(OldFile, R, Recorder));
  const TParsedFile Old = Parse(OldFile);
  EXPECT_EQ(Old.Find(L"Global"), nullptr);
  EXPECT_EQ(Old.Value(L"Restore", L"DirPrefix"), L"<missing>");
  EXPECT_EQ(Old.Value(L"Restore", L"Filter"), L"*.msf");
  EXPECT_EQ(Old.Value(L"Restore", L"UnCompress"), L"1");
  EXPECT_EQ(Old.Value(L"Extra", L"A"), L"1");
  // Covers both writes, as nothing empties the recorder in between.
  EXPECT_TRUE(Recorder.Reports.empty());
}

// Checks how the loader treats values that are out of range, unreadable or useless without another
// setting. The two tables go through the same steps: write the text, load it over a full task,
// compare.
TEST_F(TaskFiles, LoadBackupTaskCoercions) {
  const std::wstring File = Dir / L"t.buj";
  // A server and a recipient, the least that lets a SendMail value take effect.
  const std::wstring Mail = L"[Mail]\r\nSMTP=smtp.example.org\r\nRecipients=a@example.org\r\n";
  struct Case {
    const wchar_t* Text;
    TMailMode MailMode;
    int LogFile;
    bool FixPassword;
    bool UseRecycler;
  };
  // Groups by setting: mail needs both server and recipient and a known mode; LogFile other than 1
  // or 2 becomes 1; FixPassword needs a non-zero Encrypt; UseRecycler needs SyncMode 1. SendMail=1
  // with recipients but no SMTP therefore loads as mmNone.
  const Case Cases[] = {
      {L"[Global]\r\nSendMail=2\r\n", mmError, 1, false, false},
      {L"[Global]\r\nSendMail=1\r\n[Mail]\r\nRecipients=a@example.org\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nSendMail=1\r\n[Mail]\r\nSMTP=smtp.example.org\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nSendMail=9\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nLogFile=0\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nLogFile=3\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nLogFile=2\r\n", mmNone, 2, false, false},
      {L"[Global]\r\nLogFile=x\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nFixPassword=1\r\nEncrypt=0\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nFixPassword=1\r\nEncrypt=2\r\n", mmNone, 1, true, false},
      {L"[Global]\r\nUseRecycler=1\r\nSyncMode=0\r\n", mmNone, 1, false, false},
      {L"[Global]\r\nUseRecycler=1\r\nSyncMode=1\r\n", mmNone, 1, false, true},
  };
  for (const Case& C : Cases) {
    // Cases without their own [Mail] get a complete one.
    std::wstring Text = C.Text;
    // Appended at the end so it does not cut into [Global]. Texts that bring their own [Mail] are
    // left alone, because what they lack there is the point of the case.
    if (Text.find(L"[Mail]") == std::wstring::npos) Text += Mail;
    WriteUtf16(File, Text);
    // Loading over a full task shows that old values are replaced: LogFile starts as 2 here, yet
    // most cases expect 1.
    TBackupTask T = FullTask();
    ASSERT_TRUE(LoadBackupTask(File, T)) << C.Text;
    EXPECT_EQ(T.MailMode, C.MailMode) << C.Text;
    EXPECT_EQ(T.LogFile, C.LogFile) << C.Text;
    EXPECT_EQ(T.FixPassword, C.FixPassword) << C.Text;
    EXPECT_EQ(T.UseRecycler, C.UseRecycler) << C.Text;
  }

  // Numbers no task can have take their defaults.
  struct NumberCase {
    const wchar_t* Text;
    int Port;
    int Encrypt;
    int SyncMode;
  };
  // Both ends of the port range are tried: 1 and 65535 stay, 0 and 65536 turn into 25. Encrypt=-1
  // becomes 0, and SyncMode 2 or -1 becomes 0.
  const NumberCase Numbers[] = {
      {L"[Mail]\r\nPort=0\r\n", 25, 0, 0},
      {L"[Mail]\r\nPort=65536\r\n", 25, 0, 0},
      {L"[Mail]\r\nPort=-587\r\n", 25, 0, 0},
      {L"[Mail]\r\nPort=65535\r\n", 65535, 0, 0},
      {L"[Mail]\r\nPort=1\r\n[Global]\r\nEncrypt=-1\r\nSyncMode=2\r\n", 1, 0, 0},
      {L"[Global]\r\nEncrypt=3\r\nSyncMode=-1\r\n", 25, 3, 0},
      {L"[Global]\r\nSyncMode=1\r\n", 25, 0, 1},
  };
  for (const NumberCase& C : Numbers) {
    WriteUtf16(File, C.Text);
    TBackupTask T = FullTask();
    ASSERT_TRUE(LoadBackupTask(File, T)) << C.Text;
    EXPECT_EQ(T.MailData.Port, C.Port) << C.Text;
    EXPECT_EQ(T.Encrypt, C.Encrypt) << C.Text;
    EXPECT_EQ(T.SyncMode, C.SyncMode) << C.Text;
  }

  // Missing keys take their defaults; a damaged password reads as empty.
  WriteUtf16(File, L"[Global]\r\nPassword=abc\r\n");
  TBackupTask T = FullTask();
  ASSERT_TRUE(LoadBackupTask(File, T));
  // The loader's default is an empty note, unlike the text a new task is written with.
  EXPECT_EQ(T.Note, L"");
  EXPECT_EQ(T.DriveId, L"Drv?");
  EXPECT_EQ(T.BackupCount, 1);
  EXPECT_TRUE(T.Compress);
  EXPECT_EQ(T.Encrypt, 0);
  EXPECT_EQ(T.Password, "");
  EXPECT_EQ(T.SyncMode, 0);
  EXPECT_EQ(T.MailData.Port, 25);
  EXPECT_EQ(T.MailData.SMTP, L"");

  // A missing file leaves the task as it was.
  TBackupTask Kept = FullTask();
  // A false result must leave every field alone, so the caller can go on with the task it had.
  EXPECT_FALSE(LoadBackupTask(Dir / L"missing.buj", Kept));
  EXPECT_EQ(Kept.Note, FullTask().Note);
  EXPECT_EQ(Kept.LogFile, 2);
}

// Compares the file's bytes before and after each refused write, so a partly saved task would be
// found. The same contents serve as the reference throughout.
TEST_F(TaskFiles, FailedWriteIsReportedAndChangesNothing) {
  const std::wstring File = Dir / L"tb-x1.buj";
  ASSERT_TRUE(Write(File, FullTask()));
  const std::string Before = testsupport::ReadBytes(File);

  // A read-only task file.
  ASSERT_TRUE(SetFileAttributesW(File.c_str(), FILE_ATTRIBUTE_READONLY));
  TBackupTask Changed = FullTask();
  Changed.Note = L"changed";
  EXPECT_FALSE(Write(File, Changed));
  // Writable again before the password cases, which must fail because of the password and not
  // because of the attribute.
  SetFileAttributesW(File.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(Recorder.Reports.size(), 1u);
  EXPECT_EQ(Recorder.Reports[0].Kind, mdtError);
  // rfind with position 0 tests only whether the text begins this way; what follows the
  // exclamation mark is left open.
  EXPECT_EQ(Recorder.Reports[0].Text.rfind(L"Error saving task \"" + File + L"\"!", 0), 0u)
      << Recorder.Reports[0].Text;
  EXPECT_EQ(testsupport::ReadBytes(File), Before);

  // A password that the file cannot keep: refused, not cut or garbled.
  TBackupTask BadPassword = FullTask();
  // Two Chinese characters, which have no place in a Western ANSI code page; stored passwords go
  // through the ANSI form.
  BadPassword.MailData.Password = L"\u4e2d\u6587";
  TBackupTask LongPassword = FullTask();
  // 70 characters are too long to be stored, whereas the 12 of the full task are accepted.
  LongPassword.Password.assign(70, 'p');
  for (const TBackupTask* T : {&BadPassword, &LongPassword}) {
    // The read-only case has already left one error, and each pass adds more, while exactly one is
    // expected below.
    Recorder.Take();
    EXPECT_FALSE(Write(File, *T));
    const std::vector<std::wstring> Errors = Recorder.Texts(mdtError);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind(L"Error saving task \"" + File + L"\"!\r\n", 0), 0u) << Errors[0];
    EXPECT_EQ(testsupport::ReadBytes(File), Before);
    // With no file there yet, a refusal must not leave an empty or half-written one behind.
    EXPECT_FALSE(Write(Dir / L"new.buj", *T));
    EXPECT_FALSE(testsupport::FileExists(Dir / L"new.buj"));
  }
}

// Needs no fixture, as the names are only worked out and no file is touched.
TEST(TaskFileNames, FromProfileNames) {
  struct Case {
    const wchar_t* Profile;
    const wchar_t* Backup;
  };
  // Characters not allowed in Windows file names turn into underscores one for one, and of
  // "x1.default-release" only the part before the dot is used.
  const Case Cases[] = {
      {L"default", L"C:\\Jobs\\tb-default.buj"},
      {L"my:profile", L"C:\\Jobs\\tb-my_profile.buj"},
      {L"x1.default-release", L"C:\\Jobs\\tb-x1.buj"},
      {L"a/b*c?", L"C:\\Jobs\\tb-a_b_c_.buj"},
  };
  for (const Case& C : Cases) {
    const std::wstring Name = MakeBackupTaskName(L"C:\\Jobs", C.Profile);
    EXPECT_EQ(Name, C.Backup);
    // The restore name differs in its last three letters only: "tb-x1.buj" gives "tb-x1.rsj".
    EXPECT_EQ(MakeRestoreTaskName(Name), std::wstring(C.Backup).substr(0, Name.size() - 3) + L"rsj");
  }
  // A folder that already ends in a backslash must not get a second one.
  EXPECT_EQ(MakeBackupTaskName(L"C:\\Jobs\\", L"p"), L"C:\\Jobs\\tb-p.buj");
}
