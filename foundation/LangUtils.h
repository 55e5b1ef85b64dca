// Language start-up: the language from the command line, the suite's
// configuration file or Windows, and the text domains of the libraries.
#pragma once
#include "platform/rtl/Win.h"
#include <initializer_list>
#include <string>
#include <vector>

// The code that was activated (at most two letters); empty before start-up.
extern std::wstring LanguageCode;
// Text domain of the runtime library's own texts.
extern const wchar_t RuntimeTextDomain[];
// How GetLanguageCode asks Windows for the user-interface language, and for
// the user's language when that gives 0 (GetUserDefaultUILanguage and
// GetUserDefaultLangID; tests replace them).
using TGetLanguageId = LANGID(WINAPI*)();
extern TGetLanguageId GetUILanguageId;
extern TGetLanguageId GetUserLanguageId;

// Not empty, and begins with "\" or contains ":".
bool IsFullPath(const std::wstring& Path);
// Every %NAME% of an existing environment variable replaced by its value;
// names of variables that do not exist stay as written.
std::wstring ExpandEnvVars(const std::wstring& S);
// ISO 639-1 code of the primary language of a Windows language identifier;
// "en" for languages without one.
std::wstring LangIdToCode(LANGID LangId);

// The language code given by "lang" or by the configuration file (empty when
// none); "ini" and "portable" move ConfigFile. Args are the process
// arguments without the program.
std::wstring ReadStartOptions(const std::vector<std::wstring>& Args);
std::wstring ReadStartOptions();
// ReadStartOptions, else the Windows user-interface language; sets
// LanguageCode.
std::wstring GetLanguageCode(const std::vector<std::wstring>& Args);
std::wstring GetLanguageCode();
// Sets ConfigFile (ConfigName in SettingsFolder, a relative folder placed in
// the application-data folder), registers Domains for resource strings and
// activates the language.
void StartLanguage(const std::wstring& SettingsFolder, const std::wstring& ConfigName,
                   std::initializer_list<std::wstring> Domains);
