// Translation through gettext catalogues.
//
// A text domain names one catalogue per language, found at
//   <folder>\<code>\LC_MESSAGES\<domain>.mo
// where <folder> is "locale" beside the executable unless BindTextDomain
// gave the domain another one. The default domain ("default" until
// TextDomain changes it) serves _(); dgettext names the domain. Resource
// strings of the libraries are looked up in the default domain first and
// then in each domain registered with AddDomainForResourceString, in the
// order of registration.
//
// Catalogues are loaded on first use after UseLanguage and kept until the
// language changes. A language without a catalogue, or a text missing from
// it, leaves the text as it is. All functions may be called from any thread.
#pragma once
#include "platform/i18n/TextMarkers.h"
#include <string>
#include <string_view>

// Activates a language code such as "de" or "pt_BR" (for "pt_BR" the
// catalogues of "pt" serve as fallback). A code with characters other than
// letters and "_" activates no catalogue at all.
void UseLanguage(const std::wstring& Code);
// The code last given to UseLanguage.
std::wstring GetCurrentLanguage();

void TextDomain(const std::wstring& Domain);
std::wstring GetTextDomain();
// Folder that holds the language folders of Domain (with or without
// trailing backslash); empty returns to "locale" beside the executable.
void BindTextDomain(const std::wstring& Domain, const std::wstring& Folder);
// Registers a domain for resource strings; each domain is kept once.
void AddDomainForResourceString(const std::wstring& Domain);

// The translation in the default domain.
std::wstring _(std::wstring_view MsgId);
// The translation in Domain.
std::wstring dgettext(std::wstring_view Domain, std::wstring_view MsgId);
// A resource string: the default domain, then the resource-string domains.
std::wstring LoadResString(std::wstring_view MsgId);

// Classes of objects that the translation of forms passes over (fonts, for
// instance), by class name.
void TranslationIgnoreClass(const std::wstring& ClassName);
bool IsTranslationIgnored(const std::wstring& ClassName);
