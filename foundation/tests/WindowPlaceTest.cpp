#include "platform/rtl/Win.h"
#include "foundation/WindowPlace.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Sizes are read as pixels at the window's resolution: scaled from the one
// stored beside them; taken as they are when none (or none that makes sense)
// is stored, as earlier versions wrote them; the defaults when missing.
TEST(WindowPlace, SizesFollowTheResolution) {
  const struct {
    const char* Config;
    int Dpi, Width, Height;
  } cases[] = {
      {"Width=600\r\nHeight=400\r\nDpi=96\r\n", 144, 900, 600},
      {"Width=900\r\nHeight=601\r\nDpi=144\r\n", 96, 600, 401},
      {"Width=600\r\nHeight=400\r\nDpi=120\r\n", 120, 600, 400},
      {"Width=600\r\nHeight=400\r\n", 144, 600, 400},
      {"Width=600\r\nHeight=400\r\nDpi=0\r\n", 144, 600, 400},
      {"Width=600\r\nHeight=400\r\nDpi=large\r\n", 144, 600, 400},
      {"Width=600\r\nHeight=400\r\nDpi=100000\r\n", 144, 600, 400},
      {"Dpi=96\r\n", 144, 77, 55},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Config);
    WriteBytes(dir / L"w.ini", std::string("[Config]\r\nTop=-10\r\nLeft=2000\r\n") + c.Config);
    TMemIniFile ini(dir / L"w.ini");
    TWindowPlace place{1, 2, 77, 55};
    ReadWindowPlace(ini, L"Config", place, c.Dpi);
    EXPECT_EQ(place.Left, 2000);
    EXPECT_EQ(place.Top, -10);
    EXPECT_EQ(place.Width, c.Width);
    EXPECT_EQ(place.Height, c.Height);
  }
}

// Written at one resolution and read at another; a place without size
// writes and reads the position only.
TEST(WindowPlace, RoundTrip) {
  TempDir dir;
  {
    TMemIniFile ini(dir / L"w.ini");
    WriteWindowPlace(ini, L"Config", {30, 40, 900, 600}, 144);
    WriteWindowPlace(ini, L"Other", {5, 6, 900, 600});
    ini.UpdateFile();
  }
  TMemIniFile ini(dir / L"w.ini");
  TWindowPlace place;
  ReadWindowPlace(ini, L"Config", place, 96);
  EXPECT_EQ((std::vector<int>{place.Left, place.Top, place.Width, place.Height}), (std::vector<int>{30, 40, 600, 400}));
  EXPECT_FALSE(ini.ValueExists(L"Other", L"Width"));
  EXPECT_FALSE(ini.ValueExists(L"Other", L"Dpi"));
  TWindowPlace other{0, 0, 11, 12};
  ReadWindowPlace(ini, L"Other", other);
  EXPECT_EQ((std::vector<int>{other.Left, other.Top, other.Width, other.Height}), (std::vector<int>{5, 6, 11, 12}));
}

}  // namespace
