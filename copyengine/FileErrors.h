// Texts of the copy engine's result codes, as the watchdog's log shows them.
//
// A code is read as three fields: bits 0-7 the kind of failure, bits 8-11
// its class ("Error - ", "Warning - ", "Error(2) - "), bits 12-15 the
// operation ("Copy", "gzip", "Zip", ...), so that an ErrorCode of a copy
// thread (result or-ed with its error type) reads, for example,
// "Error - Low disk space (-> gzip)".
#pragma once
#include <string>

// The text of Code, with FileName in double quotes, Detail in parentheses
// and the operation after "->" where given.
std::wstring ErrorText(int Code, const std::wstring& FileName = L"", const std::wstring& Detail = L"");
