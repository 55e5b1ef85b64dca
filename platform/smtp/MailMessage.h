// A mail message and its encoding as MIME (RFC 5322, 2045-2047, 2231).
//
// The message holds addresses, subject, priority, extra headers and a list
// of parts. A part is a text (bytes in its own charset), an attachment (a
// file, read when the message is encoded) or a multipart container; parts
// name their container by index, top-level parts have none. One top-level
// part is the message body itself; several are wrapped in
// multipart/mixed.
//
// Header texts never carry a line break of their own: control characters in
// names, addresses, the subject and extra headers become blanks, and
// addresses lose blanks and angle brackets, so no text can start another
// header or an SMTP command. Texts outside printable ASCII are written as
// UTF-8 encoded words; file names of attachments also as RFC 2231 values.
#pragma once
#include "platform/rtl/DateTime.h"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace smtp {

struct TEmailAddressItem {
  std::wstring Name;
  std::wstring Address;
  // "Name <address>" (the name quoted when it needs it), or the address.
  std::wstring Text() const;
  // Reads "Name <address>", "\"Name\" <address>" or a bare address.
  void SetText(std::wstring_view Value);
};

class TEmailAddressList {
 public:
  int Count() const { return static_cast<int>(Items.size()); }
  TEmailAddressItem& operator[](int Index) { return Items.at(Index); }
  const TEmailAddressItem& operator[](int Index) const { return Items.at(Index); }
  TEmailAddressItem& Add() { return Items.emplace_back(); }
  void Clear() { Items.clear(); }
  // The items' texts separated by ", ". Setting splits at commas and
  // semicolons outside double quotes and angle brackets; empty items are
  // skipped.
  std::wstring EMailAddresses() const;
  void SetEMailAddresses(std::wstring_view Value);

  std::vector<TEmailAddressItem> Items;
};

enum TMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

struct TMessagePart {
  enum TKind { pkText, pkAttachment, pkContainer };
  TKind Kind = pkText;
  // With parameters ("text/plain; charset=utf-8"); "multipart/..." for a
  // container.
  std::wstring ContentType;
  // "7bit", "8bit" or "base64"; empty: 7bit/8bit for texts, for an
  // attachment base64, or 8bit for text/plain that can go as it is.
  std::wstring TransferEncoding;
  std::string Body;       // a text's bytes
  std::wstring FileName;  // an attachment's file
  int ParentPart = -1;
};

// The MIME type of a file by its extension: a table of common types, then
// the "Content Type" the system registers for it, else
// "application/octet-stream".
std::wstring MimeTypeOfFile(const std::wstring& FileName);
// An address for the SMTP envelope and for headers: UTF-8 without control
// characters, blanks and angle brackets.
std::string CleanAddress(std::wstring_view Address);
// "Wed, 06 Mar 2024 14:03:09 +0100" for a local time, with the offset the
// system's time zone has at that moment.
std::string RfcDate(TDateTime Local);

class TMailMessage {
 public:
  TEmailAddressItem From;
  TEmailAddressList Recipients, CCList, BCCList;  // BCC goes into no header
  std::wstring Subject;
  TMessagePriority Priority = mpNormal;
  std::vector<std::pair<std::wstring, std::wstring>> ExtraHeaders;
  std::vector<TMessagePart> Parts;

  // Empties headers and parts.
  void Clear();
  // Each returns the index of the new part.
  int AddText(std::string Body, std::wstring ContentType, std::wstring TransferEncoding, int Parent = -1);
  int AddContainer(std::wstring ContentType, int Parent = -1);
  int AddAttachment(std::wstring FileName, std::wstring ContentType, std::wstring TransferEncoding = L"",
                    int Parent = -1);

  // The whole message, lines ending in CR LF, with Date (from the runtime's
  // clock) and a new Message-ID. Reads the attachments; raises EMailError
  // when one cannot be read.
  std::string Encode() const;
  // Encode() written as a mail file; raises EMailError or EInOutError.
  void SaveToFile(const std::wstring& FileName) const;
};

}  // namespace smtp
