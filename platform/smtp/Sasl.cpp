/*
 * Builds the undecorated SASL answers from the shared user name and password; LOGIN alone counts
 * its steps.
 */
#include "platform/smtp/Sasl.h"

namespace smtp {

bool TSaslLogin::Start(std::string&) {
  FStep = 0;
  return false;
}

std::string TSaslLogin::Respond(std::string_view) {
  // Until the next Start, each answer after the first is the password.
  return FStep++ == 0 ? FProvider->Username : FProvider->Password;
}

bool TSaslPlain::Start(std::string& InitialResponse) {
  // The NULs are built by count because the literal "\0" would convert to an empty string.
  InitialResponse = std::string(1, '\0') + FProvider->Username + std::string(1, '\0') + FProvider->Password;
  return true;
}

std::string TSaslPlain::Respond(std::string_view) {
  // A server that ignored the initial response asks with an empty challenge.
  std::string r;
  Start(r);
  return r;
}

std::string TSaslCram::Respond(std::string_view Challenge) {
  static const char kHex[] = "0123456789abcdef";
  std::string digest = FHmac(FProvider->Password, Challenge);
  std::string out = FProvider->Username + ' ';
  for (unsigned char c : digest) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace smtp
