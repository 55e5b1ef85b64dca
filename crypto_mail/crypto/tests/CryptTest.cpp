#include "crypto_mail/crypto/Crypt.h"
#include "crypto_mail/crypto/tests/HostPython.h"
#include "crypto_mail/crypto/tests/ProviderTest.h"
#include "crypto_mail/crypto/tests/TestBytes.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <sstream>

using namespace testbytes;

// Texts against an independent writer and reader, once per provider.
class CryptText : public TProviderTest {};
INSTANTIATE_FOR_PROVIDERS(CryptText);

TEST(Crypt, SuiteKeyIsFixed) {
  // Texts already stored must stay readable: the key never changes.
  const std::string Key = DescrambleKey(SuiteKeyText);
  EXPECT_EQ(Key.size(), 11u);
  EXPECT_EQ(ToHex(Key), "52713723764c6d32217857");
  EXPECT_EQ(DescrambleKey(""), "");
  EXPECT_EQ(DescrambleKey("DCC7F982569099DF34D5D6CECBD3CD7215E483B87F80FC"), "");    // too short
  EXPECT_EQ(DescrambleKey("DCC7F982569099DF34D5D6CECBD3CD7215E483B87F80FCDX"), "");  // not hex
}

TEST_P(CryptText, ReadsATextOfAnIndependentWriter) {
  // Written with Python (hashlib, python3-cryptography, base64.a85encode).
  const std::string Text =
      R"(!<N?+"U52;RBc_;NZ+j%gTaY&g&`FM5hrYT,F#Va^iW*pD/,B;l8#cm2cB<cCZ:7UD#RHa1'WZN=tA;S+_fg$T9UjGO<O1KcU!5\F8E-%)";
  EXPECT_EQ(DecryptString(DescrambleKey(SuiteKeyText), Text), "Secret-1");
}

TEST(Crypt, RoundTripsAndLengths) {
  const std::string Key = DescrambleKey(SuiteKeyText);
  struct Case { size_t Len; size_t TextLen; };
  const Case Cases[] = {{1, 105}, {8, 105}, {63, 105}, {64, 107}};
  for (const Case& C : Cases) {
    const std::string Secret = Pattern(C.Len, static_cast<uint32_t>(C.Len));
    const std::string A = EncryptString(Key, Secret, SecretLen), B = EncryptString(Key, Secret, SecretLen);
    EXPECT_EQ(A.size(), C.TextLen) << C.Len;
    EXPECT_NE(A, B);
    EXPECT_EQ(DecryptString(Key, A), Secret);
    EXPECT_EQ(DecryptString(Key, B), Secret);
    for (char Ch : A) EXPECT_TRUE((Ch >= '!' && Ch <= 'u') || Ch == 'z') << A;
  }
  EXPECT_EQ(EncryptString(Key, "", SecretLen), "");
  EXPECT_EQ(DecryptString(Key, ""), "");
  // Beyond 222 bytes the prefix takes two bytes.
  const std::string Long = Pattern(300, 9);
  EXPECT_EQ(DecryptString(Key, EncryptString(Key, Long, 400)), Long);
  // An empty key keeps the record readable as it is.
  const std::string Plain = EncryptString("", "abc", 8);
  EXPECT_EQ(Plain.size(), 10u);
  EXPECT_EQ(DecryptString("", Plain), "abc");
}

TEST(Crypt, SecretsTheTextCannotKeepAreRefused) {
  const std::string Key = DescrambleKey(SuiteKeyText);
  EXPECT_THROW(EncryptString(Key, std::string(65, 'x'), SecretLen), ESecretError);
  EXPECT_THROW(SecretToAnsi(std::wstring(65, L'x'), 1252), ESecretError);
  EXPECT_EQ(SecretToAnsi(std::wstring(64, L'x'), 1252), std::string(64, 'x'));
  // Characters of the code page pass (the euro sign is 0x80 in 1252) ...
  EXPECT_EQ(SecretToAnsi(L"P\u00e4ss\u20ac", 1252), "P\xe4ss\x80");
  // ... others would come back altered.
  EXPECT_THROW(SecretToAnsi(L"\u5bc6\u7801", 1252), ESecretError);
  EXPECT_THROW(SecretToAnsi(L"caf\u0101", 1252), ESecretError);  // no best-fit "a"
  EXPECT_EQ(SecretToAnsi(L"", 1252), "");
}

TEST(Crypt, ForeignOrDamagedTextsReadAsEmpty) {
  const std::string Key = DescrambleKey(SuiteKeyText);
  const std::string Text = EncryptString(Key, "password", SecretLen);
  EXPECT_EQ(DecryptString("another key", Text), "");
  for (size_t Pos : {0u, 10u, 52u, 104u}) {
    std::string Changed = Text;
    Changed[Pos] = Changed[Pos] == '!' ? '"' : '!';
    EXPECT_EQ(DecryptString(Key, Changed), "") << Pos;
  }
  // Truncated, extended, foreign characters, overflowing groups, a lone
  // last digit: all read as nothing, none crashes.
  const std::string Damaged[] = {Text.substr(0, 104), Text.substr(0, 50), Text + "!!",
                                 Text.substr(0, 40) + "\xff\x01~ v{" + Text.substr(46),
                                 "uuuuu", "s8W-\"", "!", "z", "zzzzz", std::string(3, '\0'), "abc z!"};
  for (const std::string& D : Damaged) EXPECT_EQ(DecryptString(Key, D), "") << D;
}

TEST(Crypt, Base85Groups) {
  std::string Out;
  const uint8_t Zero[4] = {}, Max[4] = {0xff, 0xff, 0xff, 0xff}, Two[2] = {0, 1};
  EncodeBase85Group(Zero, 4, Out);
  EXPECT_EQ(Out, "z");
  Out.clear();
  EncodeBase85Group(Zero, 3, Out);  // never "z" for a final group
  EXPECT_EQ(Out, "!!!!");
  Out.clear();
  EncodeBase85Group(Max, 4, Out);
  EXPECT_EQ(Out, "s8W-!");
  Out.clear();
  EncodeBase85Group(Two, 2, Out);
  std::string Back;
  ASSERT_TRUE(DecodeBase85Group(Out.data(), 3, Back));
  EXPECT_EQ(Back, std::string("\0\1", 2));
  EXPECT_FALSE(DecodeBase85Group("s8W-\"", 5, Back));  // beyond 32 bits
  EXPECT_FALSE(DecodeBase85Group("!", 1, Back));

  // A text holding "z" (a record with four zero bytes in a group) reads back.
  const std::string Secret = std::string("abc") + std::string(4, '\0');
  const std::string Text = EncryptToText("", Secret, 7);
  EXPECT_EQ(Text.substr(5), "z");
  std::string Read;
  ASSERT_TRUE(DecryptFromText("", Text, Read));
  EXPECT_EQ(Read, "(" + Secret);
  EXPECT_EQ(DecryptString("", Text), Secret);
}

TEST_P(CryptText, TextsAreReadByAnIndependentReader) {
  const std::string Key = DescrambleKey(SuiteKeyText);
  const std::string Secrets[] = {"a", "Pass word 8", Pattern(63, 3), Pattern(64, 4)};
  testsupport::TempDir Dir;
  std::ostringstream Jobs;
  std::string Expected;
  for (const std::string& S : Secrets) {
    Jobs << "secret " << ToHex(Key) << " " << EncryptString(Key, S, SecretLen) << "\n";
    Expected += "OK " + ToHex(S) + "\n";
  }
  testsupport::WriteBytes(Dir / L"jobs", Jobs.str());
  EXPECT_EQ(hostpython::Run("check_aes.py", Dir / L"result", {hostpython::UnixPath(Dir / L"jobs")}), Expected);
}
