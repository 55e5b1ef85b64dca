// Plain functions on texts: command-line option tests, cutting a text into
// items, quoting, and small character helpers. "Blank" is the character 32.
// Positions are 1-based, 0 meaning "not found".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum TTextChange { tcNone, tcLower, tcUpper };

// True when the lower-cased S is a beginning of Name (keywords are written
// in lower case); an empty S matches every Name.
bool TextMatchesOption(std::wstring_view S, std::wstring_view Name);
// "name:value": when the text before the first ":" matches Name, S becomes
// the value and the result is true; otherwise S stays as it is.
bool ReadOptionValue(std::wstring& S, std::wstring_view Name);

// The text before the first Sep (all of S when there is none); it and the
// Sep are removed from S.
std::wstring CutNextItem(std::wstring& S, wchar_t Sep);
std::wstring PeekNextItem(const std::wstring& S, wchar_t Sep);
// As CutNextItem after removing leading blanks, but an item that begins with
// Quote runs to the first Sep outside quotes and is returned dequoted.
std::wstring CutNextQuotedItem(std::wstring& S, wchar_t Sep, wchar_t Quote);
// The next item as a 64-bit integer (decimal, "$" for hexadecimal). An empty
// S gives Default; a text that is no number gives Default and sets Error.
// Seps lists the characters that end the item.
int64_t CutNextInt64(std::wstring& S, std::wstring_view Seps, bool& Error, int64_t Default);
int64_t CutNextInt64(std::wstring& S, wchar_t Sep, bool& Error, int64_t Default);
int64_t CutNextInt64(std::wstring& S, std::wstring_view Seps, int64_t Default);
int64_t CutNextInt64(std::wstring& S, wchar_t Sep, int64_t Default);
// All items (CutNextQuotedItem) joined with CR LF; Count is the number of
// items, an empty first item not counted.
std::wstring SplitToLines(std::wstring S, wchar_t Sep, wchar_t Quote, int& Count);
// From position Pos on, the text from a Delim to the next Delim, both
// included; Pos is then the position after the second. Empty (Pos unchanged)
// when there is no such pair.
std::wstring FindEnclosedItem(std::wstring_view S, wchar_t Delim, int& Pos);

// S in double quotes (inner ones doubled) when Chars is empty or S holds one
// of them; an empty S stays empty.
std::wstring QuoteIfContains(std::wstring_view S, std::wstring_view Chars);
std::wstring RemoveChars(std::wstring_view S, std::wstring_view Chars);
std::wstring RemoveSpaces(std::wstring_view S);
std::wstring ReplaceChar(std::wstring_view S, wchar_t OldCh, wchar_t NewCh);
std::wstring RepeatChar(wchar_t Ch, uint8_t Count);
std::wstring TrimLeftChar(std::wstring_view S, wchar_t Ch);
std::wstring TrimRightChar(std::wstring_view S, wchar_t Ch);
std::wstring ChangeCase(std::wstring_view S, TTextChange Mode);
bool IsEmptyStr(std::wstring_view S);
// Position of SubStr in S ignoring case (locale rules), searching from
// Offset; 0 when absent.
int TextPos(std::wstring_view SubStr, std::wstring_view S);
int TextPosEx(std::wstring_view SubStr, std::wstring_view S, int Offset);
