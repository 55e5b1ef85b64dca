// A main window's place in its settings file: the position under "Top" and
// "Left" in screen pixels, which mean the same place at any resolution; for a
// window that keeps its size, the client size under "Height" and "Width" in
// pixels at the resolution stored under "Dpi", so that a start at another
// resolution shows the same window, scaled.
#pragma once
#include "platform/rtl/IniFiles.h"
#include <string>

struct TWindowPlace {
  int Left = 0, Top = 0;
  int Width = 0, Height = 0;  // client size
};

// The position of Section; Place holds the defaults.
void ReadWindowPlace(const TCustomIniFile& Ini, const std::wstring& Section, TWindowPlace& Place);
// The position and the client size, as pixels at Dpi (the window's
// resolution): a size stored at another resolution is scaled, one stored
// without it (by earlier versions) is taken as it is.
void ReadWindowPlace(const TCustomIniFile& Ini, const std::wstring& Section, TWindowPlace& Place, int Dpi);
void WriteWindowPlace(TCustomIniFile& Ini, const std::wstring& Section, const TWindowPlace& Place);
void WriteWindowPlace(TCustomIniFile& Ini, const std::wstring& Section, const TWindowPlace& Place, int Dpi);

// A dialog's size under Key, kept in pixels at 96 dpi so that it reads back
// as the same size at any resolution: the value as pixels at Dpi, Default
// when the key is missing or negative.
int ReadSizeAt96(const TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Key, int Default,
                 int Dpi);
void WriteSizeAt96(TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Key, int Value, int Dpi);
