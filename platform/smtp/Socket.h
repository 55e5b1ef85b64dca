// A blocking TCP connection with a connect time-out and read/write
// time-outs, for the SMTP client. Winsock is started by every socket object
// (Winsock counts the starts).
#pragma once
#include "platform/rtl/Win.h"
#include <cstdint>
#include <string>

namespace smtp {

// "Socket Error # 10061 <system text>".
std::wstring SocketErrorText(int Code);

class TSocket {
 public:
  TSocket();
  ~TSocket();
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Tries every address of Host in turn; ConnectTimeoutMs bounds each try,
  // ReadTimeoutMs every later read and write. Raises EMailError.
  void Connect(const std::wstring& Host, uint16_t Port, unsigned ConnectTimeoutMs, unsigned ReadTimeoutMs);
  bool Connected() const { return FSocket != INVALID_SOCKET; }
  SOCKET Handle() const { return FSocket; }
  // Some bytes (at least one), or 0 when the peer closed the connection.
  // Raises EMailError on an error or a time-out.
  int Recv(void* Buffer, int Len);
  void SendAll(const void* Buffer, int Len);
  // Waits at most Ms for the socket to be readable (Write: writable); true
  // when it is, or when it failed (the next call then tells the error).
  bool Wait(bool Write, unsigned Ms) const;
  // The limit of every later blocking read and write (0: none).
  void SetTimeouts(unsigned Ms);
  void Close();

 private:
  SOCKET FSocket = INVALID_SOCKET;
  bool FStarted = false;
};

}  // namespace smtp
