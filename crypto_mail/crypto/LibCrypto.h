// The crypto provider over OpenSSL 3's libcrypto, loaded at run time.
//
// libcrypto-3-x64.dll is loaded by absolute path from a named folder, so that
// no other copy on the search path is ever picked up, and its functions are
// bound by name; no OpenSSL header or import library is used. Algorithms are
// fetched once per provider: AES-128/192/256-ECB, SHA-1, HMAC and PBKDF2
// through the EVP interface.
#pragma once
#include "crypto_mail/crypto/CryptProvider.h"
#include <memory>
#include <string>

constexpr const wchar_t* LibCryptoDll = L"libcrypto-3-x64.dll";

// The provider over the library in Folder (with or without a final
// backslash; empty: the program's own folder); null when the library is
// missing, lacks a function used or cannot fetch an algorithm. The provider
// keeps the library loaded.
std::unique_ptr<TCryptProvider> LoadLibCrypto(const std::wstring& Folder);
