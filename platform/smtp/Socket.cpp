/*
 * Wraps one Winsock TCP connection, turning its error codes into EMailError texts. Connect tries
 * the resolved addresses until one answers and then leaves the socket in blocking mode, which Recv
 * and SendAll count on together with the limits from SetTimeouts. FSocket holds INVALID_SOCKET
 * whenever there is no connection, and the methods test for that.
 */
#include "platform/smtp/Socket.h"
#include "platform/rtl/Streams.h"
#include "platform/smtp/MailError.h"
#include <ws2tcpip.h>

namespace smtp {

std::wstring SocketErrorText(int Code) {
  std::wstring text = L"Socket Error # " + std::to_wstring(Code);
  std::wstring sys = SystemMessage(static_cast<uint32_t>(Code));
  if (!sys.empty()) text += L" " + sys;
  return text;
}

namespace {

[[noreturn]] void Fail(int Code) {
  if (Code == WSAETIMEDOUT) throw EMailError(L"Read timed out.");
  throw EMailError(SocketErrorText(Code));
}

// select() on S alone for reading (Write: writing) and errors, at most Ms:
// its result; Failed tells whether S is among the failed ones.
int SelectOne(SOCKET S, bool Write, unsigned Ms, bool& Failed) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(S, &ready);
  FD_SET(S, &failed);
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  timeval tv{static_cast<long>(Ms / 1000), static_cast<long>(Ms % 1000) * 1000};
  const int n = select(0, Write ? nullptr : &ready, Write ? &ready : nullptr, &failed, &tv);
  Failed = n > 0 && FD_ISSET(S, &failed);
  return n;
}

// Non-blocking connect bounded by TimeoutMs; returns 0 or the error code.
int ConnectWithTimeout(SOCKET S, const sockaddr* Addr, int AddrLen, unsigned TimeoutMs) {
  u_long on = 1, off = 0;
  // In this mode connect returns at once with WSAEWOULDBLOCK, and select does the waiting, so the
  // time-out can be ours.
  if (ioctlsocket(S, FIONBIO, &on) != 0) return WSAGetLastError();
  int err = 0;
  if (connect(S, Addr, AddrLen) != 0) {
    err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK) {
      bool failed = false;
      const int n = SelectOne(S, true, TimeoutMs, failed);
      if (n == 0) {
        err = WSAETIMEDOUT;
      } else if (n < 0) {
        err = WSAGetLastError();
      } else {
        // Winsock reports a failed connect through the error set, and SO_ERROR holds the reason.
        // If it holds none, the failure is passed on as a refusal.
        int soerr = 0;
        int len = sizeof(soerr);
        getsockopt(S, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &len);
        err = failed && !soerr ? WSAECONNREFUSED : soerr;
      }
    }
  }
  // Reads and writes rely on blocking mode. After an error this is left out, as the caller closes
  // the socket anyway.
  if (err == 0 && ioctlsocket(S, FIONBIO, &off) != 0) err = WSAGetLastError();
  return err;
}

}  // namespace

TSocket::TSocket() {
  WSADATA data;
  // Remembered because only a successful start may be matched by a WSACleanup; Connect reports a
  // failed one.
  FStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

TSocket::~TSocket() {
  // Must come before WSACleanup, since the last cleanup in a process ends Winsock for its sockets.
  Close();
  if (FStarted) WSACleanup();
}

void TSocket::Connect(const std::wstring& Host, uint16_t Port, unsigned ConnectTimeoutMs,
                      unsigned ReadTimeoutMs) {
  Close();
  if (!FStarted) throw EMailError(L"Windows Sockets could not be started.");
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* list = nullptr;
  std::wstring port = std::to_wstring(Port);
  if (int rc = GetAddrInfoW(Host.c_str(), port.c_str(), &hints, &list); rc != 0 || !list)
    Fail(rc ? rc : WSAHOST_NOT_FOUND);
  // Overwritten by each failed try, so the error raised in the end is that of the last address.
  int err = WSAHOST_NOT_FOUND;
  for (ADDRINFOW* ai = list; ai; ai = ai->ai_next) {
    SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == INVALID_SOCKET) {
      err = WSAGetLastError();
      continue;
    }
    err = ConnectWithTimeout(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen), ConnectTimeoutMs);
    if (err == 0) {
      // Sends short commands at once instead of holding them back to be joined with later data.
      BOOL nodelay = TRUE;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof(nodelay));
      FSocket = s;
      SetTimeouts(ReadTimeoutMs);
      break;
    }
    closesocket(s);
  }
  // Freed before Fail, which throws.
  FreeAddrInfoW(list);
  if (FSocket == INVALID_SOCKET) Fail(err);
}

int TSocket::Recv(void* Buffer, int Len) {
  if (FSocket == INVALID_SOCKET) throw EMailError(L"Not connected.");
  int n = recv(FSocket, static_cast<char*>(Buffer), Len, 0);
  if (n < 0) Fail(WSAGetLastError());
  return n;
}

void TSocket::SendAll(const void* Buffer, int Len) {
  if (FSocket == INVALID_SOCKET) throw EMailError(L"Not connected.");
  const char* p = static_cast<const char*>(Buffer);
  // send may take only part of the bytes, so the rest is offered again; the time-out applies to
  // each send, not to the whole buffer.
  while (Len > 0) {
    int n = send(FSocket, p, Len, 0);
    if (n <= 0) Fail(WSAGetLastError());
    p += n;
    Len -= n;
  }
}

bool TSocket::Wait(bool Write, unsigned Ms) const {
  // Claims readiness so that the caller moves on to Recv or SendAll, which raises "Not connected."
  if (FSocket == INVALID_SOCKET) return true;
  bool failed = false;
  // Only 0, the time-out, counts as not ready; a failing select returns a negative number and so
  // gives true.
  return SelectOne(FSocket, Write, Ms, failed) != 0;
}

void TSocket::SetTimeouts(unsigned Ms) {
  if (FSocket == INVALID_SOCKET) return;
  DWORD ms = Ms;
  setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
  setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
}

void TSocket::Close() {
  if (FSocket != INVALID_SOCKET) {
    closesocket(FSocket);
    FSocket = INVALID_SOCKET;
  }
}

}  // namespace smtp
