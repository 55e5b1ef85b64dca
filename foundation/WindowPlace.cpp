/*
 * Loads and saves a window's position and client size in a settings section, converting sizes
 * between resolutions. The overloads with Dpi handle the position through the shorter ones and
 * then add the size, while the At96 pair stores a single size already converted to 96 dpi and so
 * needs no resolution beside it.
 */
#include "platform/rtl/Win.h"
#include "foundation/WindowPlace.h"

namespace {
constexpr wchar_t KeyTop[] = L"Top";
constexpr wchar_t KeyLeft[] = L"Left";
constexpr wchar_t KeyHeight[] = L"Height";
constexpr wchar_t KeyWidth[] = L"Width";
constexpr wchar_t KeyDpi[] = L"Dpi";

// Resolutions Windows offers reach 480 dpi (500 %).
bool ValidDpi(int Dpi) { return Dpi >= 48 && Dpi <= 960; }
}  // namespace

void ReadWindowPlace(const TCustomIniFile& Ini, const std::wstring& Section, TWindowPlace& Place) {
  Place.Top = Ini.ReadInteger(Section, KeyTop, Place.Top);
  Place.Left = Ini.ReadInteger(Section, KeyLeft, Place.Left);
}

void ReadWindowPlace(const TCustomIniFile& Ini, const std::wstring& Section, TWindowPlace& Place, int Dpi) {
  ReadWindowPlace(Ini, Section, Place);
  // 0 stands for a missing key and fails ValidDpi, so the size is then left unscaled.
  const int stored = Ini.ReadInteger(Section, KeyDpi, 0);
  const auto size = [&](const wchar_t* Key, int Default) {
    const int value = Ini.ReadInteger(Section, Key, Default);
    // A default is already in pixels at Dpi and must not be scaled. A height of 600 stored at 96
    // becomes 900 at 144.
    if (!Ini.ValueExists(Section, Key) || !ValidDpi(stored) || !ValidDpi(Dpi) || stored == Dpi) return value;
    return MulDiv(value, Dpi, stored);
  };
  Place.Height = size(KeyHeight, Place.Height);
  Place.Width = size(KeyWidth, Place.Width);
}

void WriteWindowPlace(TCustomIniFile& Ini, const std::wstring& Section, const TWindowPlace& Place) {
  Ini.WriteInteger(Section, KeyTop, Place.Top);
  Ini.WriteInteger(Section, KeyLeft, Place.Left);
}

void WriteWindowPlace(TCustomIniFile& Ini, const std::wstring& Section, const TWindowPlace& Place, int Dpi) {
  WriteWindowPlace(Ini, Section, Place);
  Ini.WriteInteger(Section, KeyHeight, Place.Height);
  Ini.WriteInteger(Section, KeyWidth, Place.Width);
  Ini.WriteInteger(Section, KeyDpi, Dpi);
}

int ReadSizeAt96(const TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Key, int Default,
                 int Dpi) {
  const int value = Ini.ReadInteger(Section, Key, -1);
  return value < 0 ? Default : MulDiv(value, Dpi, 96);
}

void WriteSizeAt96(TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Key, int Value, int Dpi) {
  // The inverse of ReadSizeAt96: 450 pixels at 144 dpi are stored as 300. MulDiv rounds, so other
  // values may come back a pixel off.
  Ini.WriteInteger(Section, Key, MulDiv(Value, 96, Dpi));
}
