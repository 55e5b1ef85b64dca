// Path texts for the screen.
#pragma once
#include "platform/forms/Graphics.h"
#include <string>

// FileName shortened to MaxWidth pixels in Font as the class library does
// it: leading folders give way to "...", then the drive, until the text
// fits or only "...\" and the file name are left.
std::wstring MinimizeName(const std::wstring& FileName, const TFont& Font, int MaxWidth);
