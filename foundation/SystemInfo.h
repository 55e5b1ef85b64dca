// Names of the user and the computer, and the shared user folders. Each
// function returns an empty text (or false) when Windows refuses.
#pragma once
#include "platform/rtl/Win.h"
#include <string>

std::wstring GetCurrentUserName();
// GetUserNameEx from Secur32.dll, loaded for the call.
bool GetExtendedUserName(int NameFormat, std::wstring& Name);
// domain\user, else the plain user name.
std::wstring GetDomainUserName();
std::wstring GetLocalComputerName();
// %ALLUSERSPROFILE%, else the Windows folder.
std::wstring GetAllUsersFolder();
// %PUBLIC% on NT platforms, else empty.
std::wstring GetPublicFolder();
