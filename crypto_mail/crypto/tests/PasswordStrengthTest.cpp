/*
 * Compares passwords with values worked out beforehand. The first test pins scores; the second
 * pins the mapping of a score to a rating, then the quality of whole passwords, whose expected
 * values agree with score and mapping taken together.
 */
#include "crypto_mail/crypto/PasswordStrength.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Scores worked out by hand, each case leaning on one rule.
TEST(PasswordStrength, Scores) {
  const struct {
    const wchar_t* Pwd;
    int Score;
    const char* Rule;
  } cases[] = {
      {L"", 0, "empty"},
      {L"    ", 0, "blanks only"},
      {L"a", 3, "4n - letters only"},
      {L"abc", 2, "12 - 3 letters only - 4 consecutive - 3 sequence"},
      {L"cba", 2, "a reversed run counts like the run"},
      {L"abc1abc", 21, "a run counts once however often it occurs: 28 + 2 + 4 + 2 - 8 - 4 - 3"},
      {L"a!b", 22, "12 + 2 lower + 6 symbol + 2 middle symbol"},
      {L"ab!", 18, "no middle symbol at the end, b follows a"},
      {L"a1a1", 24, "repeat deduction rounded up at each repeat: 6, not 5"},
      {L"a1a", 17, "12 + 2 + 4 + 2 middle - 3 repeats"},
      {L"aZ k", 15, "blanks removed first: letters only for aZk"},
      {L"135", 5, "digits only: no middle bonus, 12 - 3 - 4"},
      {L"123", 2, "a digit run"},
      {L"#$%", 29, "12 + 18 symbols + 2 middle - 3 symbol run; consecutive symbols are free"},
      {L"aB3$", 48, "four requirements: + 8"},
      {L"aaaaaaaa", 0, "eight equal letters"},
      {L"abcdefgh", 0, "the alphabet in order"},
      {L"12345678", 0, "the digits in order"},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordScore(c.Pwd), c.Score) << c.Rule;
}

TEST(PasswordStrength, Rating) {
  // The formula noted below for 100 would give 100 x (1 - 1 / 0.993) = -0.7 here; the rating stops
  // at 0.
  EXPECT_EQ(RatingOfScore(0), 0);
  EXPECT_EQ(RatingOfScore(500), 99);
  EXPECT_EQ(RatingOfScore(3), 2);
  // exp(-0.48) is 0.6188, so 100 x (1 - 0.6188 / 0.993) = 37.69, rounded to 38.
  EXPECT_EQ(RatingOfScore(48), 38);
  EXPECT_EQ(RatingOfScore(100), 63);  // 100 x (1 - 0.3679 / 0.993) = 62.95
  // "aB3$" scores 48 above and rates 38 here: a row changed there needs its twin changed.
  const struct {
    const wchar_t* Pwd;
    int Quality;
  } cases[] = {{L"", 0}, {L"   ", 0}, {L"a", 2}, {L"aaaaaaaa", 0}, {L"abcdefgh", 0}, {L"12345678", 0}, {L"aB3$", 38}};
  for (const auto& c : cases) EXPECT_EQ(PasswordQuality(c.Pwd), c.Quality) << testing::PrintToString(std::wstring(c.Pwd));
}

}  // namespace
