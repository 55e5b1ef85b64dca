// The SMTP test server that ctest starts around the mail tests
// (smtp_test_server.py beside this file; its folder comes in the variable
// SMTP_TEST_SERVER): its ports and files, the summaries of the messages it
// received, and its certificate authority in the user's root store.
// Header only: the mail tests of crypto_mail/mail use it too.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace smtptest {

// A Linux path as Wine shows it.
inline std::wstring DosPath(const std::string& UnixPath) {
  using TFn = wchar_t*(CDECL*)(const char*);
  auto fn = reinterpret_cast<TFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (fn) {
    if (wchar_t* p = fn(UnixPath.c_str())) {
      std::wstring r(p);
      HeapFree(GetProcessHeap(), 0, p);
      return r;
    }
  }
  std::wstring r = L"Z:" + Utf8ToWide(UnixPath);
  for (wchar_t& c : r)
    if (c == L'/') c = L'\\';
  return r;
}

// The server's folder with a final backslash.
inline std::wstring Folder() {
  const char* dir = std::getenv("SMTP_TEST_SERVER");
  if (!dir || !*dir) throw std::runtime_error("SMTP_TEST_SERVER is not set: run the tests through ctest");
  return DosPath(dir) + L"\\";
}

inline std::wstring File(const std::wstring& Name) { return Folder() + Name; }

// "name=value" lines; values escaped with backslash, \n and \r.
class TSummary {
 public:
  TSummary() = default;
  explicit TSummary(const std::string& Text) {
    size_t pos = 0;
    while (pos < Text.size()) {
      size_t end = Text.find('\n', pos);
      if (end == std::string::npos) end = Text.size();
      std::string line = Text.substr(pos, end - pos);
      pos = end + 1;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string v;
      for (size_t i = eq + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          char c = line[++i];
          v += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
          v += line[i];
        }
      }
      FItems.emplace_back(line.substr(0, eq), v);
    }
  }
  // The first value of Key, empty when there is none.
  std::string Get(const std::string& Key) const {
    for (const auto& [k, v] : FItems)
      if (k == Key) return v;
    return {};
  }
  std::vector<std::string> All(const std::string& Key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : FItems)
      if (k == Key) out.push_back(v);
    return out;
  }
  bool Has(const std::string& Key) const {
    for (const auto& item : FItems)
      if (item.first == Key) return true;
    return false;
  }

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

inline uint16_t Port(const std::string& Name) {
  TSummary ports(testsupport::ReadBytes(File(L"ports")));
  std::string v = ports.Get(Name);
  if (v.empty()) throw std::runtime_error("the test server has no port " + Name);
  return static_cast<uint16_t>(std::stoi(v));
}

// A sender address no other test uses: the server files the message under it.
inline std::string UniqueSender(const std::string& Prefix) {
  static std::atomic<unsigned> counter{0};
  return Prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "@example.com";
}

// True with the summary of the message sent from Sender, if it arrived.
inline bool Received(const std::string& Sender, TSummary& Out) {
  std::wstring name = File(L"mail\\" + Utf8ToWide(Sender) + L".txt");
  if (!testsupport::FileExists(name)) return false;
  Out = TSummary(testsupport::ReadBytes(name));
  return true;
}

// The profile's certificate authority in the current user's root store for
// the object's lifetime. Authorities left by an earlier, killed run are
// removed first.
class TTrustedRoot {
 public:
  explicit TTrustedRoot(const std::string& Profile) : FPrefix(L"SMTP test CA " + Utf8ToWide(Profile) + L" ") {
    RemoveAll();
    std::string der = testsupport::ReadBytes(File(Utf8ToWide(Profile) + L"-ca.der"));
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store || !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                    reinterpret_cast<const BYTE*>(der.data()),
                                                    static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                    nullptr))
      ADD_FAILURE() << "cannot add the test authority to the root store: " << GetLastError();
    if (store) CertCloseStore(store, 0);
  }
  ~TTrustedRoot() { RemoveAll(); }
  TTrustedRoot(const TTrustedRoot&) = delete;
  TTrustedRoot& operator=(const TTrustedRoot&) = delete;

 private:
  // Through the registry store: Wine's "ROOT" view does not delete.
  void RemoveAll() {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store) return;
    std::vector<PCCERT_CONTEXT> found;
    PCCERT_CONTEXT c = nullptr;
    while ((c = CertEnumCertificatesInStore(store, c))) {
      wchar_t name[256] = {};
      CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
      if (std::wstring(name).rfind(FPrefix, 0) == 0) found.push_back(CertDuplicateCertificateContext(c));
    }
    for (PCCERT_CONTEXT f : found) CertDeleteCertificateFromStore(f);
    CertCloseStore(store, 0);
  }
  std::wstring FPrefix;
};

}  // namespace smtptest
