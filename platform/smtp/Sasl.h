// SASL mechanisms for SMTP AUTH: LOGIN, PLAIN and the challenge-response
// mechanisms CRAM-MD5 and CRAM-SHA1. All mechanisms of one client share one
// user/password provider. The CRAM mechanisms take their keyed hash from the
// caller, so that this layer needs no hash implementation of its own.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace smtp {

// User name and password as bytes (UTF-8).
struct TUserPassProvider {
  std::string Username;
  std::string Password;
};

class TSaslMechanism {
 public:
  explicit TSaslMechanism(std::shared_ptr<TUserPassProvider> Provider) : FProvider(std::move(Provider)) {}
  virtual ~TSaslMechanism() = default;

  // The name in the AUTH command and the server's AUTH capability.
  virtual std::string Name() const = 0;
  // Resets the exchange; true with the response sent along with the AUTH
  // command, false when the mechanism waits for a challenge.
  virtual bool Start(std::string& InitialResponse) = 0;
  // The answer to a (decoded) challenge.
  virtual std::string Respond(std::string_view Challenge) = 0;
  // A user name and a password are present.
  bool IsReadyToStart() const { return FProvider && !FProvider->Username.empty() && !FProvider->Password.empty(); }

 protected:
  std::shared_ptr<TUserPassProvider> FProvider;
};

// User name to the first challenge, password to the second.
class TSaslLogin : public TSaslMechanism {
 public:
  using TSaslMechanism::TSaslMechanism;
  std::string Name() const override { return "LOGIN"; }
  bool Start(std::string& InitialResponse) override;
  std::string Respond(std::string_view Challenge) override;

 private:
  int FStep = 0;
};

// NUL, user name, NUL, password as the initial response (RFC 4616).
class TSaslPlain : public TSaslMechanism {
 public:
  using TSaslMechanism::TSaslMechanism;
  std::string Name() const override { return "PLAIN"; }
  bool Start(std::string& InitialResponse) override;
  std::string Respond(std::string_view Challenge) override;
};

// Keyed hash: the raw digest of Data under Key.
using THmacFunction = std::function<std::string(std::string_view Key, std::string_view Data)>;

// User name, a blank and the lower-case hex digest of the challenge keyed
// with the password (RFC 2195); Name is "CRAM-MD5" or "CRAM-SHA1".
class TSaslCram : public TSaslMechanism {
 public:
  TSaslCram(std::shared_ptr<TUserPassProvider> Provider, std::string Name, THmacFunction Hmac)
      : TSaslMechanism(std::move(Provider)), FName(std::move(Name)), FHmac(std::move(Hmac)) {}
  std::string Name() const override { return FName; }
  bool Start(std::string& InitialResponse) override { return false; }
  std::string Respond(std::string_view Challenge) override;

 private:
  std::string FName;
  THmacFunction FHmac;
};

}  // namespace smtp
