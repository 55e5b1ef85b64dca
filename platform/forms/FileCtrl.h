// File-name helpers of the class library that need a canvas.
#pragma once
#include "platform/forms/Graphics.h"

#include <string>

// FileName shortened to at most MaxLen pixels in Canvas's font: folders are
// replaced from the first one on by "...", then the drive goes; the name
// itself is never cut ("C:\...\Folder\Name.txt", then "...\Name.txt").
std::wstring MinimizeName(const std::wstring& FileName, TCanvas& Canvas, int MaxLen);
// The same, measured in Font.
std::wstring MinimizeName(const std::wstring& FileName, const TFont& Font, int MaxLen);
