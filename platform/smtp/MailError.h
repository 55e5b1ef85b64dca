// The one exception of the mail layer: socket, TLS, SMTP replies and message
// encoding all raise it with a text meant for the user.
#pragma once
#include "platform/rtl/SysUtils.h"

namespace smtp {

class EMailError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace smtp
