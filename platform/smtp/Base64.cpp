/*
 * Converts bytes to Base64 text and back, three bytes to four characters. The encoder can break
 * its output into lines, but the decoder takes no line breaks. The decoder works in a local string
 * and hands it over after the whole text has passed.
 */
#include "platform/smtp/Base64.h"

namespace smtp {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char C) {
  if (C >= 'A' && C <= 'Z') return C - 'A';
  if (C >= 'a' && C <= 'z') return C - 'a' + 26;
  if (C >= '0' && C <= '9') return C - '0' + 52;
  if (C == '+') return 62;
  if (C == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Encode(std::string_view Data, size_t LineLength) {
  std::string out;
  out.reserve((Data.size() + 2) / 3 * 4 + (LineLength ? Data.size() / LineLength * 2 + 2 : 0));
  size_t col = 0;
  auto put = [&](char C) {
    out += C;
    if (LineLength && ++col == LineLength) {
      out += "\r\n";
      col = 0;
    }
  };
  size_t i = 0;
  for (; i + 3 <= Data.size(); i += 3) {
    // The casts stop bytes from 0x80 up from sign-extending over their neighbours. "Man" gives v =
    // 0x4D616E and the characters "TWFu".
    unsigned v = (static_cast<unsigned char>(Data[i]) << 16) | (static_cast<unsigned char>(Data[i + 1]) << 8) |
                 static_cast<unsigned char>(Data[i + 2]);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (size_t rest = Data.size() - i) {
    // One byte left over gives two characters and two '=' ("M" becomes "TQ=="), two bytes give
    // three and one '='.
    unsigned v = static_cast<unsigned char>(Data[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(Data[i + 1]) << 8;
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  // col is 0 when the last line came out full and already has its break.
  if (LineLength && col) out += "\r\n";
  return out;
}

bool Base64Decode(std::string_view Text, std::string& Out) {
  if (Text.size() % 4) return false;
  std::string out;
  out.reserve(Text.size() / 4 * 3);
  for (size_t i = 0; i < Text.size(); i += 4) {
    bool last = i + 4 == Text.size();
    int pad = 0;
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = Text[i + k];
      int d = Value(c);
      if (d < 0) {
        // Padding only in the last group, only in its last two places, and
        // nothing but padding after it.
        if (c != '=' || !last || k < 2) return false;
        ++pad;
        d = 0;
      } else if (pad) {
        return false;
      }
      v = (v << 6) | static_cast<unsigned>(d);
    }
    // Padding counted as zero bits, and each '=' drops one byte: "TQ==" gives v = 0x4D0000 and pad
    // 2, so 0x4D alone is stored.
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  Out = std::move(out);
  return true;
}

}  // namespace smtp
