#include "platform/rtl/Flags.h"
#include <gtest/gtest.h>
#include <cstdint>

// A named namespace: FlagSetOf is only declared, which an unnamed one warns about.
namespace flagstest {

enum TTone : uint8_t { tnRed, tnGreen, tnBlue, tnHigh = 7 };
using TTones = TFlags<TTone, uint8_t>;
TTones FlagSetOf(TTone);

enum TWide { wdLow, wdTop = 31 };
using TWides = TFlags<TWide>;
TWides FlagSetOf(TWide);

// Usable in constant expressions, as the sets' constants are.
static_assert((tnRed | tnBlue).Bits() == 5);
static_assert(TTones{tnGreen, tnHigh}.Contains(tnHigh));
static_assert(TTones(0).empty());

}  // namespace flagstest

using namespace flagstest;

TEST(Flags, BitsOfEachSpelling) {
  struct {
    const char* name;
    TTones set;
    uint8_t bits;
  } cases[] = {
      {"default", TTones(), 0},
      {"literal 0", 0, 0},
      {"one value", tnBlue, 4},
      {"last bit", tnHigh, 0x80},
      {"list", {tnRed, tnBlue, tnRed}, 5},
      {"value | value", tnGreen | tnHigh, 0x82},
      {"set | value", TTones(tnRed) | tnGreen, 3},
      {"set & set", TTones{tnRed, tnGreen} & TTones{tnGreen, tnBlue}, 2},
      {"~set", ~TTones{tnRed, tnHigh}, 0x7E},
      {"~empty", ~TTones(), 0xFF},
      {"include", TTones(tnRed).Include(tnBlue).Include(tnBlue), 5},
      {"exclude", TTones{tnRed, tnBlue}.Exclude(tnRed).Exclude(tnGreen), 4},
      {"from bits", TTones::FromBits(0x5A), 0x5A},
  };
  for (const auto& c : cases) EXPECT_EQ(c.set.Bits(), c.bits) << c.name;
}

TEST(Flags, ContainsEmptyAndEquality) {
  const TTones set = TTones::FromBits(0x85);  // tnRed, tnBlue, tnHigh
  struct {
    TTone value;
    bool in;
  } cases[] = {{tnRed, true}, {tnGreen, false}, {tnBlue, true}, {tnHigh, true}};
  for (const auto& c : cases) EXPECT_EQ(set.Contains(c.value), c.in) << int(c.value);
  // Bits without an enumerator survive a round trip and take part in ==.
  EXPECT_EQ(TTones::FromBits(0x10).Bits(), 0x10);
  EXPECT_FALSE(TTones::FromBits(0x10).empty());
  EXPECT_FALSE(TTones::FromBits(0x10) == TTones());

  EXPECT_TRUE(TTones().empty());
  EXPECT_FALSE(bool(TTones()));
  EXPECT_TRUE(bool(TTones(tnHigh)));
  EXPECT_TRUE((tnRed | tnBlue) == TTones({tnBlue, tnRed}));
  EXPECT_FALSE((tnRed | tnBlue) == TTones(tnRed));
  TTones s;
  s |= tnGreen;
  s |= TTones{tnBlue, tnHigh};
  s &= ~TTones(tnBlue);
  EXPECT_EQ(s, tnGreen | tnHigh);
}

// The top bit of the storage is not lost to integer promotion.
TEST(Flags, TopBitOfTheStorage) {
  const TWides w = wdLow | wdTop;
  EXPECT_EQ(w.Bits(), 0x80000001u);
  EXPECT_TRUE(w.Contains(wdTop));
  EXPECT_EQ(TWides(w).Exclude(wdTop).Bits(), 1u);
  EXPECT_EQ((~TWides(wdLow)).Bits(), 0xFFFFFFFEu);
}
