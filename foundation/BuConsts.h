// Constants and start-up flags shared by the suite's programs.
#pragma once
#include "foundation/WinApiUtils.h"
#include "platform/rtl/DateTime.h"
#include <string>

// Operating-system flags, set before the main block runs.
extern bool IsWin2000;  // NT platform, major version 5 or more
extern bool IsVista;    // major 6 or more
extern bool IsWin7;     // 6.1 or later
extern bool IsWin8;     // 6.2 or later
extern bool IsWin10;    // major 10 or more
extern bool IsWin64;
extern bool IsProcess64;
extern bool ScreenReaderActive;
// "<first year>-<current year> ", formed at start.
extern std::wstring ProductYears;

// First year of the product.
constexpr int ProductFirstYear = 2025;

// Sets the flags above from Version and the system.
void SetOsFlags(const TWinVersion& Version);
std::wstring FormatProductYears(TDateTime Today);
