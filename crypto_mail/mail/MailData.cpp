/*
 * Moves a mail record between memory and one INI section, and checks its texts before they are
 * used. Writing encrypts both secrets first, then erases and refills the section; reading decrypts
 * them and replaces unusable ordinals by defaults. Buffers holding a secret or the key are zeroed
 * before they are let go. CheckMailInput and MailSender both rest on ParseMailbox, so a record
 * that passes the check also yields a sender address.
 */
#include "platform/rtl/Win.h"
#include "crypto_mail/mail/MailData.h"
#include "crypto_mail/crypto/Crypt.h"
#include "foundation/BuConsts.h"
#include "platform/i18n/GetText.h"
#include "platform/smtp/MailMessage.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include <algorithm>

namespace {

// Reader and writer share these names, and they are the file format: with a changed name, stored
// settings would read as defaults.
const wchar_t kSMTP[] = L"SMTP";
const wchar_t kPort[] = L"Port";
const wchar_t kUsername[] = L"Username";
const wchar_t kPassword[] = L"Password";
const wchar_t kSender[] = L"Sender";
const wchar_t kReplyTo[] = L"ReplyTo";
const wchar_t kRecipients[] = L"Recipients";
const wchar_t kSubject[] = L"Subject";
const wchar_t kUseTLS[] = L"UseTLS";
const wchar_t kAttachLog[] = L"AttachLog";
const wchar_t kSendLog[] = L"SendLog";  // older form of AttachLog, read only
const wchar_t kAsZip[] = L"AsZip";
const wchar_t kEncrypt[] = L"Encrypt";
const wchar_t kAttachment[] = L"Attachment";

// Equal to the default of TMailData::Port, so that a missing key and a cleared record agree.
constexpr int kDefaultPort = 25;

// SecureZeroMemory is not optimized away, as a memset on a dying buffer may be. The length stays;
// only the content becomes zeros.
void Wipe(std::string& S) {
  if (!S.empty()) SecureZeroMemory(S.data(), S.size());
}

void Wipe(std::wstring& S) {
  if (!S.empty()) SecureZeroMemory(S.data(), S.size() * sizeof(wchar_t));
}

// An ordinal from the file; anything outside 0..Max gives Default, so that
// the record never holds a value its enumeration lacks.
int ReadOrdinal(const TUnicodeIniFile& IniFile, const std::wstring& Section, const wchar_t* Ident,
                int Max, int Default) {
  // With Max 2, a stored 3 or -1 gives Default.
  const int Value = IniFile.ReadInteger(Section, Ident, Default);
  return Value >= 0 && Value <= Max ? Value : Default;
}

std::wstring AttachmentKey(int Index) { return kAttachment + std::to_wstring(Index); }

// One attachment in the form the comma text gives it (in double quotes when
// it holds a blank, a comma or a double quote).
std::wstring AttachmentValue(const std::wstring& Item) {
  TStringList One;
  One.Add(Item);
  return One.CommaText();
}

// The attachments a stored value holds: a quoted value is read as comma
// text, any other value is one path as it stands.
void AddAttachmentValue(const std::wstring& Value, TStringList& List) {
  // An unquoted C:\a,b.txt stays one path here; read as comma text it would fall into two.
  if (Value[0] != L'"') {
    List.Add(Value);
    return;
  }
  TStringList Items;
  Items.SetCommaText(Value);
  for (int I = 0; I < Items.Count(); ++I)
    if (!Items[I].empty()) List.Add(Items[I]);
}

}  // namespace

std::wstring EncryptSecretText(const std::string& Secret) {
  if (Secret.empty()) return L"";
  std::string Key = DescrambleKey(SuiteKeyText);
  std::string Text;
  // EncryptString raises for a secret longer than SecretLen; the key must be zeroed on that way
  // out too.
  try {
    Text = EncryptString(Key, Secret, SecretLen);
  } catch (...) {
    Wipe(Key);
    throw;
  }
  Wipe(Key);
  // The text is Base-85: plain ASCII.
  return std::wstring(Text.begin(), Text.end());
}

std::string DecryptSecretText(const std::wstring& Text) {
  if (Text.empty()) return "";
  std::string Narrow;
  Narrow.reserve(Text.size());
  for (wchar_t C : Text) {
    // The cast below would cut such a character to its low byte: U+0121 would turn into "!", a
    // valid digit.
    if (C > 0x7F) return "";  // not a text of ours
    Narrow += static_cast<char>(C);
  }
  std::string Key = DescrambleKey(SuiteKeyText);
  std::string Secret = DecryptString(Key, Narrow);
  Wipe(Key);
  return Secret;
}

void ClearMailData(TMailData& AMailDat) {
  // The assignment below does not zero the old characters, so both secrets are wiped before it.
  Wipe(AMailDat.Password);
  Wipe(AMailDat.CryptKey);
  AMailDat = TMailData{};
}

// Each field of the record is assigned, so nothing of its earlier content survives.
void ReadMailData(const TUnicodeIniFile& IniFile, const std::wstring& Section, TMailData& AMailDat) {
  AMailDat.SMTP = IniFile.ReadString(Section, kSMTP, L"");
  AMailDat.Port = IniFile.ReadInteger(Section, kPort, kDefaultPort);
  AMailDat.Username = IniFile.ReadString(Section, kUsername, L"");
  // Both secrets are stored as ANSI bytes. The record holds the password as wide text, hence the
  // conversion; CryptKey stays in bytes.
  std::string Secret = DecryptSecretText(IniFile.ReadString(Section, kPassword, L""));
  Wipe(AMailDat.Password);
  AMailDat.Password = AnsiToWide(Secret);
  Wipe(Secret);
  AMailDat.Sender = IniFile.ReadString(Section, kSender, L"");
  AMailDat.ReplyTo = IniFile.ReadString(Section, kReplyTo, L"");
  AMailDat.Recipients = IniFile.ReadString(Section, kRecipients, L"");
  AMailDat.Subject = IniFile.ReadString(Section, kSubject, L"");
  AMailDat.SecureMode = static_cast<TSecTransfer>(ReadOrdinal(IniFile, Section, kUseTLS, stImplicit, stNone));
  AMailDat.LogMode = static_cast<TMailMode>(ReadOrdinal(IniFile, Section, kAttachLog, mmError, mmNone));
  // The older key counts only when AttachLog gives mmNone: SendLog=1 then reads as mmAlways, while
  // a stored mmError stays. The next write drops the old key with the section.
  if (AMailDat.LogMode == mmNone && IniFile.ReadBool(Section, kSendLog, false)) AMailDat.LogMode = mmAlways;
  AMailDat.ZipMode = static_cast<TZipMode>(ReadOrdinal(IniFile, Section, kAsZip, zmEncrypt, zmNo));
  Wipe(AMailDat.CryptKey);
  AMailDat.CryptKey = DecryptSecretText(IniFile.ReadString(Section, kEncrypt, L""));
  // Encryption needs a key, so without a readable one the mode falls back to the plain zip. This
  // has to follow the reading of both fields.
  if (AMailDat.CryptKey.empty() && AMailDat.ZipMode == zmEncrypt) AMailDat.ZipMode = zmYes;

  TStringList Attachments;
  // A gap does not end the loop: Attachment0 and Attachment2 alone give two items. A quoted value
  // may add several.
  for (int I = 0; I < MaxReadAttachments; ++I) {
    const std::wstring Value = IniFile.ReadString(Section, AttachmentKey(I), L"");
    if (!Value.empty()) AddAttachmentValue(Value, Attachments);
  }
  AMailDat.Attachments = Attachments.CommaText();
}

TMailSecretTexts EncryptMailSecrets(const TMailData& AMailDat) {
  TMailSecretTexts Texts;
  // SecretToAnsi raises for characters the code page lacks. It stands outside the try because
  // there is no ANSI copy to wipe yet.
  std::string Secret = AMailDat.Password.empty() ? std::string() : SecretToAnsi(AMailDat.Password);
  try {
    Texts.Password = EncryptSecretText(Secret);
  } catch (...) {
    Wipe(Secret);
    throw;
  }
  Wipe(Secret);
  Texts.CryptKey = EncryptSecretText(AMailDat.CryptKey);
  return Texts;
}

void WriteMailData(TUnicodeIniFile& IniFile, const std::wstring& Section, const TMailData& AMailDat) {
  // The argument is evaluated before the call, so an ESecretError leaves the section as it was.
  WriteMailData(IniFile, Section, AMailDat, EncryptMailSecrets(AMailDat));
}

void WriteMailData(TUnicodeIniFile& IniFile, const std::wstring& Section, const TMailData& AMailDat,
                   const TMailSecretTexts& Secrets) {
  // Removes keys that the lines below would not overwrite: after going from three attachments to
  // one, Attachment1 and Attachment2 would otherwise be read back.
  IniFile.EraseSection(Section);
  IniFile.WriteString(Section, kSMTP, AMailDat.SMTP);
  IniFile.WriteInteger(Section, kPort, AMailDat.Port);
  IniFile.WriteString(Section, kUsername, AMailDat.Username);
  IniFile.WriteString(Section, kPassword, Secrets.Password);
  IniFile.WriteString(Section, kSender, AMailDat.Sender);
  IniFile.WriteString(Section, kReplyTo, AMailDat.ReplyTo);
  IniFile.WriteString(Section, kRecipients, AMailDat.Recipients);
  IniFile.WriteString(Section, kSubject, AMailDat.Subject);
  // The three modes are stored as ordinals, so reordering their enumerators would change the
  // meaning of existing files.
  IniFile.WriteInteger(Section, kUseTLS, AMailDat.SecureMode);
  IniFile.WriteInteger(Section, kAttachLog, AMailDat.LogMode);
  IniFile.WriteInteger(Section, kAsZip, AMailDat.ZipMode);
  IniFile.WriteString(Section, kEncrypt, Secrets.CryptKey);

  TStringList Attachments;
  Attachments.SetCommaText(AMailDat.Attachments);
  int N = 0;
  // N advances only for items written, which keeps the numbers dense: "a", "", "b" become
  // Attachment0 and Attachment1.
  for (int I = 0; I < Attachments.Count(); ++I)
    if (!Attachments[I].empty()) IniFile.WriteString(Section, AttachmentKey(N++), AttachmentValue(Attachments[I]));
}

// ---- the input check ----

namespace {

// True when at least one comma piece keeps some text after its mark is removed. For "#, * bob" the
// first piece is empty and the second leaves "bob". The mark itself does not matter.
bool HasRecipient(const std::wstring& Recipients) {
  size_t start = 0;
  while (start <= Recipients.size()) {
    size_t end = Recipients.find(L',', start);
    if (end == std::wstring::npos) end = Recipients.size();
    std::wstring piece = Trim(Recipients.substr(start, end - start));
    if (!piece.empty() && (piece[0] == L'#' || piece[0] == L'*')) piece = Trim(piece.substr(1));
    if (!piece.empty()) return true;
    start = end + 1;
  }
  return false;
}

// atext of RFC 5322, with letters beyond ASCII (RFC 6532).
bool IsAtomChar(wchar_t C) {
  // U+FFFD stands for a character lost in decoding, so it cannot belong to a real address.
  if (C > 0x7F) return C != 0xFFFD;
  if (iswalnum(C)) return true;
  return std::wstring_view(L"!#$%&'*+-/=?^_`{|}~").find(C) != std::wstring_view::npos;
}

bool IsDotAtom(std::wstring_view S) {
  if (S.empty() || S.front() == L'.' || S.back() == L'.') return false;
  for (size_t i = 0; i < S.size(); ++i) {
    // S[i + 1] exists because a final dot was refused above. "a..b" fails at its first dot.
    if (S[i] == L'.' ? S[i + 1] == L'.' : !IsAtomChar(S[i])) return false;
  }
  return true;
}

// A quoted string or a domain literal: Open ... Close, printable inside, a
// backslash quoting the next character.
bool IsBracketed(std::wstring_view S, wchar_t Open, wchar_t Close, bool Escapes) {
  if (S.size() < 2 || S.front() != Open || S.back() != Close) return false;
  for (size_t i = 1; i + 1 < S.size(); ++i) {
    const wchar_t c = S[i];
    // No blanks: the mail sender drops them from addresses.
    if (c <= L' ' || c == 0x7F || c == Open || (c == Close && Open != Close)) return false;
    if (c == L'\\') {
      // A backslash right before the closing character would quote that one and leave the string
      // open: "a\" fails, as i + 2 reaches the size of 4.
      if (!Escapes || i + 2 >= S.size()) return false;
      ++i;
    }
  }
  return true;
}

bool IsAddress(std::wstring_view S) {
  // The last "@" divides the parts, since a quoted local part may hold one itself: "a@b"@host
  // gives the domain host.
  const size_t at = S.rfind(L'@');
  if (at == std::wstring_view::npos) return false;
  const std::wstring_view local = S.substr(0, at), domain = S.substr(at + 1);
  return (IsDotAtom(local) || IsBracketed(local, L'"', L'"', true)) &&
         (IsDotAtom(domain) || IsBracketed(domain, L'[', L']', false));
}

}  // namespace

bool ParseMailbox(const std::wstring& Text, std::wstring& Name, std::wstring& Address) {
  const std::wstring s = Trim(Text);
  smtp::TEmailAddressItem item;
  item.SetText(s);
  // "<address>" closes the text (the address holds no "<").
  const size_t lt = s.rfind(L'<');
  // Refuses "Bob <a@b" (no ">") and "Bob <a@b> x" (text behind it); "Bob <a@b>" passes. Without
  // "<" the whole text is left to the address check.
  if (lt != std::wstring::npos && s.find(L'>', lt) != s.size() - 1) return false;
  // A line break in the name could break up the header line it is put in.
  for (wchar_t c : item.Name)
    if (c < L' ' || c == 0x7F) return false;
  if (!IsAddress(item.Address)) return false;
  // Set only after the last check, so a failed call leaves the caller's Name and Address
  // unchanged.
  Name = Trim(item.Name);
  Address = item.Address;
  return true;
}

// Sender "Backup" with ReplyTo "Bob <a@b>" gives the name Backup and the address a@b; Bob is
// dropped. DefaultName fills in only for a Sender that holds an address without a name.
bool MailSender(const TMailData& AMailDat, const std::wstring& DefaultName, std::wstring& Name,
                std::wstring& Address) {
  if (AMailDat.Sender.find(L'@') != std::wstring::npos) {
    if (!ParseMailbox(AMailDat.Sender, Name, Address)) return false;
    if (Name.empty()) Name = DefaultName;
    return true;
  }
  std::wstring replyName;
  if (!ParseMailbox(AMailDat.ReplyTo, replyName, Address)) return false;
  Name = Trim(AMailDat.Sender);
  return true;
}

TMailInputError CheckMailInput(const TMailData& AMailDat) {
  if (Trim(AMailDat.SMTP).empty()) return {mfServer, _(L"Please specify an SMTP server!")};
  if (Trim(AMailDat.Username).empty()) return {mfUser, _(L"Please specify a user name!")};
  if (!HasRecipient(AMailDat.Recipients)) return {mfRecipients, _(L"Please specify at least one recipient!")};
  std::wstring name, address;
  // The same "@" test as in MailSender; the two must stay alike, or an accepted record could fail
  // when the sender is built.
  const bool senderHasAddress = AMailDat.Sender.find(L'@') != std::wstring::npos;
  if (senderHasAddress && !ParseMailbox(AMailDat.Sender, name, address))
    return {mfSender, _(L"Please specify a valid sender address!")};
  // The reply address is required when the sender is only a name. Beside a full sender it may be
  // blank, but if given it must parse.
  if ((!senderHasAddress || !Trim(AMailDat.ReplyTo).empty()) && !ParseMailbox(AMailDat.ReplyTo, name, address))
    return {mfReply, _(L"Please specify a valid reply address!")};
  return {};
}

