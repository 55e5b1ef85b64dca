// TLS mode of an SMTP connection, shared by the mail sender and the mail
// settings records; stored as its ordinal under the key "UseTLS".
#pragma once

enum TSecTransfer {
  stNone,      // no TLS
  stExplicit,  // STARTTLS when the server offers it
  stRequired,  // STARTTLS, failing without it
  stImplicit,  // TLS from the first byte
};
