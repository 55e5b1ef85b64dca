/*
 * Checks how a mail record is stored in and read from its INI section, without opening the dialog.
 * Most tests write a record or a hand-made section to a task file in a temporary folder, then look
 * at it twice: as raw key lines, which pin names, order and stored form, and through ReadMailData,
 * which pins defaults and conversions. Read starts from a record with wrong values, so a field the
 * reader forgets shows up as a difference.
 */
#include "crypto_mail/mail/ui/BuMailDlg.h"
#include "crypto_mail/crypto/Crypt.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using TKeys = std::vector<std::pair<std::wstring, std::wstring>>;

const wchar_t kSect[] = L"Mail";

// The section's key=value lines in file order, through the runtime's INI
// reader (not through ReadMailData).
TKeys SectionLines(const std::wstring& File, const std::wstring& Section) {
  TUnicodeIniFile Ini = TUnicodeIniFile::CreateForRead(File);
  TStringList Lines;
  Ini.ReadSectionValues(Section, Lines);
  TKeys Keys;
  for (int I = 0; I < Lines.Count(); ++I) {
    const size_t Eq = Lines[I].find(L'=');
    // Cut at the first "=", so a value may hold further ones. A line without "=" would appear
    // whole as key and as value, because npos + 1 is 0.
    Keys.emplace_back(Lines[I].substr(0, Eq), Lines[I].substr(Eq + 1));
  }
  return Keys;
}

void Write(const std::wstring& File, const TMailData& Data) {
  TUnicodeIniFile Ini = TUnicodeIniFile::CreateForWrite(File);
  WriteMailData(Ini, kSect, Data);
  // WriteMailData changes only the INI object; UpdateFile brings the section to disk, where the
  // other helpers read it.
  Ini.UpdateFile();
}

TMailData Read(const std::wstring& File) {
  TMailData Data;
  Data.Port = -1;  // every field must be set by the reader
  Data.Subject = L"stale";
  ReadMailData(TUnicodeIniFile::CreateForRead(File), kSect, Data);
  return Data;
}

// A section written by hand (UTF-16LE with byte-order mark).
void WriteSection(const std::wstring& File, const std::wstring& Body) {
  const std::wstring Text = L"[Mail]\r\n" + Body;
  std::string Bytes = "\xFF\xFE";
  Bytes.append(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(wchar_t));
  testsupport::WriteBytes(File, Bytes);
}

// Every field differs from its default, so a field lost on the way cannot pass ExpectSame by
// chance. The "ä" makes the password depend on the ANSI conversion.
TMailData FullRecord() {
  TMailData D;
  D.SMTP = L"smtp.example.org";
  D.Username = L"backup@example.org";
  D.Password = L"S\u00e4cret pass";
  D.Sender = L"Backup";
  D.ReplyTo = L"backup@example.org";
  D.Recipients = L"a@example.org,#b@example.org,*c@example.org";
  D.Subject = L"Backup %taskname% on %date%";
  D.Attachments = L"C:\\report.txt";
  D.CryptKey = "zip-key-1";
  D.Port = 587;
  D.SecureMode = stRequired;
  D.LogMode = mmError;
  D.ZipMode = zmEncrypt;
  return D;
}

void ExpectSame(const TMailData& A, const TMailData& B) {
  EXPECT_EQ(A.SMTP, B.SMTP);
  EXPECT_EQ(A.Username, B.Username);
  EXPECT_EQ(A.Password, B.Password);
  EXPECT_EQ(A.Sender, B.Sender);
  EXPECT_EQ(A.ReplyTo, B.ReplyTo);
  EXPECT_EQ(A.Recipients, B.Recipients);
  EXPECT_EQ(A.Subject, B.Subject);
  EXPECT_EQ(A.Attachments, B.Attachments);
  EXPECT_EQ(A.CryptKey, B.CryptKey);
  EXPECT_EQ(A.Port, B.Port);
  EXPECT_EQ(A.SecureMode, B.SecureMode);
  EXPECT_EQ(A.LogMode, B.LogMode);
  EXPECT_EQ(A.ZipMode, B.ZipMode);
}

}  // namespace

TEST(MailData, RoundTripKeepsSecretsOnlyEncrypted) {
  testsupport::TempDir Dir;
  const std::wstring File = Dir / L"task.buj";
  const TMailData D = FullRecord();
  Write(File, D);
  ExpectSame(Read(File), D);

  const TKeys Keys = SectionLines(File, kSect);
  const std::vector<std::wstring> Names = {L"SMTP", L"Port", L"Username", L"Password", L"Sender",
                                           L"ReplyTo", L"Recipients", L"Subject", L"UseTLS",
                                           L"AttachLog", L"AsZip", L"Encrypt", L"Attachment0"};
  // An assertion that ends the test here, because the checks below use fixed indexes into Keys.
  ASSERT_EQ(Keys.size(), Names.size());
  for (size_t I = 0; I < Names.size(); ++I) EXPECT_EQ(Keys[I].first, Names[I]);
  EXPECT_EQ(Keys[1].second, L"587");
  // These three are stored as ordinals: UseTLS 2 is stRequired, AttachLog 2 is mmError and AsZip 2
  // is zmEncrypt.
  EXPECT_EQ(Keys[8].second, L"2");
  EXPECT_EQ(Keys[9].second, L"2");
  EXPECT_EQ(Keys[10].second, L"2");

  // Both secrets are short-secret texts under the suite key.
  const std::string Key = DescrambleKey(SuiteKeyText);
  // The secrets have 11 and 9 characters, yet both texts have 105: the stored length does not tell
  // the length of the secret.
  EXPECT_EQ(Keys[3].second.size(), 105u);
  EXPECT_EQ(Keys[11].second.size(), 105u);
  // Decrypted directly, not through ReadMailData, so that a matching mistake in writer and reader
  // would not hide.
  EXPECT_EQ(AnsiToWide(DecryptString(Key, WideToAnsi(Keys[3].second))), D.Password);
  EXPECT_EQ(DecryptString(Key, WideToAnsi(Keys[11].second)), D.CryptKey);

  // Neither appears in clear, in any encoding.
  const std::string Bytes = testsupport::ReadBytes(File);
  // Skips the two bytes of the byte-order mark, so that the rest lines up as UTF-16 text. The
  // searches below repeat the check on the raw bytes for the ANSI form.
  const std::wstring Text(reinterpret_cast<const wchar_t*>(Bytes.data() + 2), (Bytes.size() - 2) / 2);
  EXPECT_EQ(Text.find(D.Password), std::wstring::npos);
  EXPECT_EQ(Text.find(L"zip-key-1"), std::wstring::npos);
  EXPECT_EQ(Bytes.find(WideToAnsi(D.Password)), std::string::npos);
  EXPECT_EQ(Bytes.find("zip-key-1"), std::string::npos);
}

TEST(MailData, EmptyRecordWritesEveryKeyAndReadsDefaults) {
  TMailData D = FullRecord();
  ClearMailData(D);
  // Ties ClearMailData to the member initialisers: a field added to the record but forgotten there
  // fails here once FullRecord sets it.
  ExpectSame(D, TMailData{});
  EXPECT_EQ(D.Port, 25);

  testsupport::TempDir Dir;
  const std::wstring File = Dir / L"task.buj";
  Write(File, D);
  // Empty fields are written with empty values, not left out. An empty attachment list is the
  // exception and writes no key.
  const TKeys Expected = {{L"SMTP", L""},       {L"Port", L"25"},   {L"Username", L""}, {L"Password", L""},
                          {L"Sender", L""},     {L"ReplyTo", L""},  {L"Recipients", L""},
                          {L"Subject", L""},    {L"UseTLS", L"0"},  {L"AttachLog", L"0"},
                          {L"AsZip", L"0"},     {L"Encrypt", L""}};
  EXPECT_EQ(SectionLines(File, kSect), Expected);
  ExpectSame(Read(File), D);

  // A missing section, and values outside their enumerations, read as the defaults.
  WriteSection(File, L"UseTLS=4\r\nAttachLog=-1\r\nAsZip=3\r\nPort=x\r\n");
  // UseTLS 4 and AsZip 3 lie one past the last enumerator, AttachLog -1 lies below the first, and
  // "x" is no number, so Port reads as 25.
  ExpectSame(Read(File), TMailData{});
  ExpectSame(Read(Dir / L"missing.buj"), TMailData{});
}

TEST(MailData, ReadingCoercions) {
  testsupport::TempDir Dir;
  const std::wstring File = Dir / L"task.buj";

  // An encrypted zip without a key is a plain zip.
  TMailData D = FullRecord();
  D.CryptKey.clear();
  Write(File, D);
  // The file still says encrypted; the reader turns zmEncrypt into zmYes because no key came with
  // it.
  EXPECT_EQ(Read(File).ZipMode, zmYes);

  // A secret that does not decrypt reads as empty.
  WriteSection(File, L"Password=!!!!!!!!!!\r\nEncrypt=abc\r\nAsZip=2\r\n");
  EXPECT_EQ(Read(File).Password, L"");
  EXPECT_EQ(Read(File).ZipMode, zmYes);

  // The older SendLog counts only when AttachLog gives none; writing drops it.
  struct Case { const wchar_t* Body; TMailMode Mode; };
  // AttachLog=0 counts as giving none, so SendLog=1 still wins; AttachLog=2 overrides it.
  const Case Cases[] = {{L"SendLog=1\r\n", mmAlways},
                        {L"SendLog=1\r\nAttachLog=0\r\n", mmAlways},
                        {L"SendLog=1\r\nAttachLog=2\r\n", mmError},
                        {L"SendLog=0\r\n", mmNone}};
  for (const Case& C : Cases) {
    WriteSection(File, C.Body);
    EXPECT_EQ(Read(File).LogMode, C.Mode) << C.Body;
  }
  WriteSection(File, L"SendLog=1\r\n");
  // One read and write converts an old section: the setting moves to AttachLog, and erasing the
  // section removes SendLog.
  Write(File, Read(File));
  const TKeys Keys = SectionLines(File, kSect);
  for (const auto& K : Keys) EXPECT_NE(K.first, L"SendLog");
  EXPECT_EQ(Read(File).LogMode, mmAlways);
}

TEST(MailData, AttachmentsOnePerKeyInCommaTextForm) {
  testsupport::TempDir Dir;
  const std::wstring File = Dir / L"task.buj";
  TMailData D;
  D.Attachments = L"C:\\plain.txt,\"C:\\My Files\\log one.txt\",\"D:\\a,b.txt|text/plain\"";
  Write(File, D);
  const TKeys Keys = SectionLines(File, kSect);
  // Twelve fixed keys plus one for each of the three attachments; the attachments therefore start
  // at index 12.
  ASSERT_EQ(Keys.size(), 15u);
  EXPECT_EQ(Keys[12], std::make_pair(std::wstring(L"Attachment0"), std::wstring(L"C:\\plain.txt")));
  EXPECT_EQ(Keys[13], std::make_pair(std::wstring(L"Attachment1"), std::wstring(L"\"C:\\My Files\\log one.txt\"")));
  EXPECT_EQ(Keys[14], std::make_pair(std::wstring(L"Attachment2"), std::wstring(L"\"D:\\a,b.txt|text/plain\"")));
  EXPECT_EQ(Read(File).Attachments, D.Attachments);

  // Values written by others: gaps are skipped, an unquoted path with a
  // blank stays one attachment.
  WriteSection(File, L"Attachment0=C:\\a.txt\r\nAttachment2=C:\\My Files\\b.txt\r\nAttachment3=\r\n");
  // The missing number 1 and the empty number 3 leave no empty items. The path with a blank gets
  // its quotes only in the joined text.
  EXPECT_EQ(Read(File).Attachments, L"C:\\a.txt,\"C:\\My Files\\b.txt\"");

  // Every attachment is written; ten are read back.
  TStringList Eleven;
  for (int I = 0; I < 11; ++I) Eleven.Add(L"C:\\f" + std::to_wstring(I) + L".txt");
  D.Attachments = Eleven.CommaText();
  Write(File, D);
  const TKeys Many = SectionLines(File, kSect);
  ASSERT_EQ(Many.size(), 12u + 11u);
  EXPECT_EQ(Many.back(), std::make_pair(std::wstring(L"Attachment10"), std::wstring(L"C:\\f10.txt")));
  // Index 10 is the eleventh entry: it was written but lies beyond MaxReadAttachments when read.
  Eleven.Delete(10);
  EXPECT_EQ(Read(File).Attachments, Eleven.CommaText());
}

TEST(MailData, UnstorableSecretLeavesTheSectionAlone) {
  testsupport::TempDir Dir;
  const std::wstring File = Dir / L"task.buj";
  Write(File, FullRecord());
  const TKeys Before = SectionLines(File, kSect);

  TMailData Bad = FullRecord();
  Bad.Password = L"\u4e2d\u6587";  // outside the ANSI code page
  TMailData TooLong = FullRecord();
  // 65 bytes are more than SecretLen allows. This record fails on the zip key, the other on the
  // password, so both secrets are covered.
  TooLong.CryptKey.assign(65, 'k');
  for (const TMailData* D : {&Bad, &TooLong}) {
    TUnicodeIniFile Ini = TUnicodeIniFile::CreateForWrite(File);
    EXPECT_THROW(WriteMailData(Ini, kSect, *D), ESecretError);
    TStringList Lines;
    // Read from the same INI object after the exception: erasing the section before encrypting
    // would show here, even though the file was never updated.
    Ini.ReadSectionValues(kSect, Lines);
    EXPECT_EQ(Lines.Count(), static_cast<int>(Before.size()));
  }
  EXPECT_EQ(SectionLines(File, kSect), Before);
}
