// TLS through the OpenSSL 3 libraries, loaded at run time.
//
// libcrypto-3-x64.dll and libssl-3-x64.dll are loaded by absolute path from
// the folder a caller names, or from the program's own folder, so that no
// other copy on the search path is ever picked up; their functions are bound
// by name. A TTlsLibrary keeps both loaded for its lifetime and is shared by
// the sessions made with it.
//
// Sessions speak TLS 1.2 or 1.3 and verify the server: its chain against the
// roots of the Windows "ROOT" store (and those of an optional root file),
// and its name against the host that was dialled (an IP address against the
// certificate's IP entries). An optional client certificate and key are
// offered to servers that ask for one.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace smtp {

struct TTlsOptions {
  std::wstring RootFile;  // further trusted roots (PEM); empty: none
  std::wstring CertFile;  // client certificate chain (PEM); empty: none
  std::wstring KeyFile;   // its private key (PEM, possibly encrypted)
  // Password of an encrypted key file, as bytes.
  std::function<std::string()> KeyPassword;
};

class TTlsLibrary {
 public:
  static constexpr const wchar_t* CryptoDll = L"libcrypto-3-x64.dll";
  static constexpr const wchar_t* SslDll = L"libssl-3-x64.dll";

  // Loads both libraries from Folder (with or without a final backslash);
  // an empty Folder means the default folder. Null when a library is
  // missing or lacks a function; the names of the functions that could not
  // be bound are added to FailedFunctions.
  static std::shared_ptr<TTlsLibrary> Load(const std::wstring& Folder,
                                           std::vector<std::wstring>& FailedFunctions);
  // The default folder: the program's own folder unless a test sets another
  // (an empty text restores the program's folder).
  static void SetDefaultFolder(const std::wstring& Folder);
  static std::wstring DefaultFolder();

  ~TTlsLibrary();
  TTlsLibrary(const TTlsLibrary&) = delete;
  TTlsLibrary& operator=(const TTlsLibrary&) = delete;

  // Creates and frees a client context: true when the libraries work.
  bool CanCreateContext() const;

  struct TApi;
  const TApi& Api() const { return *FApi; }

 private:
  TTlsLibrary();
  TLibraryHandle FCrypto;
  TLibraryHandle FSsl;  // goes before FCrypto, which it uses
  std::unique_ptr<TApi> FApi;
};

// One TLS connection over a connected socket.
class TTlsSession {
 public:
  // Handshakes and verifies the server as HostName; raises EMailError.
  TTlsSession(std::shared_ptr<TTlsLibrary> Library, const TTlsOptions& Options, SOCKET Socket,
              const std::wstring& HostName);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // Some bytes, or 0 when the peer closed the connection; raises EMailError.
  int Read(void* Buffer, int Len);
  // Decrypted bytes wait to be read: Read returns without the socket.
  bool Pending() const;
  void Write(const void* Buffer, int Len);
  // Sends the closing alert; errors are ignored.
  void Shutdown();

 private:
  std::shared_ptr<TTlsLibrary> FLib;
  void* FCtx = nullptr;
  void* FSsl = nullptr;
  std::function<std::string()> FKeyPassword;
};

}  // namespace smtp
