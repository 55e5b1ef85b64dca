/*
 * Turns a password into a score of bonuses and deductions, then into a rating. PasswordScore drops
 * spaces, tallies classes, neighbours and repeats in one pass with ClassOf, and looks for letter,
 * digit and symbol runs with CountSequences in a lower-case copy. RatingOfScore maps the clamped
 * score onto a curve that flattens towards 99, and PasswordQuality chains the two.
 */
#include "crypto_mail/crypto/PasswordStrength.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

enum TCharClass { ccUpper, ccLower, ccDigit, ccSymbol };

TCharClass ClassOf(wchar_t C) {
  if (C >= L'A' && C <= L'Z') return ccUpper;
  if (C >= L'a' && C <= L'z') return ccLower;
  if (C >= L'0' && C <= L'9') return ccDigit;
  return ccSymbol;
}

// How many runs of three neighbours of Row occur in Text, forwards or
// backwards; each run counts once.
int CountSequences(std::wstring_view Text, std::wstring_view Row) {
  int n = 0;
  for (size_t s = 0; s + 3 <= Row.size(); ++s) {
    const std::wstring run(Row.substr(s, 3));
    const std::wstring back(run.rbegin(), run.rend());
    // Overlapping runs count separately: "abcd" holds "abc" and "bcd" and gives 2, while "abcabc"
    // gives 1.
    if (Text.find(run) != std::wstring_view::npos || Text.find(back) != std::wstring_view::npos) ++n;
  }
  return n;
}

}  // namespace

int PasswordScore(const std::wstring& Pwd) {
  std::wstring pwd;
  for (wchar_t c : Pwd)
    if (c != L' ') pwd += c;
  const int n = static_cast<int>(pwd.size());

  int count[4] = {};        // characters of each class
  int consecutive[4] = {};  // characters right after one of their class
  int last[4] = {-1, -1, -1, -1};
  int middle = 0, repeated = 0, unique = 0;
  double repeatDeduction = 0;
  for (int i = 0; i < n; ++i) {
    const TCharClass k = ClassOf(pwd[i]);
    ++count[k];
    if ((k == ccDigit || k == ccSymbol) && i > 0 && i < n - 1) ++middle;
    // Without the check for -1, the first character (i = 0) would match i - 1 and count as
    // following its own class.
    if (last[k] >= 0 && last[k] == i - 1) ++consecutive[k];
    last[k] = i;
    bool found = false;
    for (int j = 0; j < n; ++j) {
      if (j != i && pwd[j] == pwd[i]) {
        found = true;
        repeatDeduction += static_cast<double>(n) / std::abs(j - i);
      }
    }
    if (found) {
      ++repeated;
      unique = n - repeated;
      // The running sum is divided again at each repeated character: "aab" goes from 3 / 2,
      // rounded up to 2, to (2 + 3) / 1 = 5. With no unique character left, as at the end of "aa",
      // the division is skipped.
      repeatDeduction = std::ceil(unique > 0 ? repeatDeduction / unique : repeatDeduction);
    }
  }

  std::wstring lower = pwd;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  const int seqLetters = CountSequences(lower, L"abcdefghijklmnopqrstuvwxyz");
  const int seqDigits = CountSequences(lower, L"0123456789");
  const int seqSymbols = CountSequences(lower, L"!@#$%^&+-/*=?()[]{}~");

  const int letters = count[ccUpper] + count[ccLower];
  const int lettersOnly = letters > 0 && count[ccDigit] == 0 && count[ccSymbol] == 0 ? n : 0;
  const int digitsOnly = count[ccDigit] > 0 && letters == 0 && count[ccSymbol] == 0 ? n : 0;
  const int requirements = (n >= 8) + (count[ccUpper] > 0) + (count[ccLower] > 0) + (count[ccDigit] > 0) +
                           (count[ccSymbol] > 0);

  // A class earns its bonus only beside another class; without the lower bound a missing class of
  // letters would earn 2 * n.
  auto inner = [n](int Count) { return Count >= 1 && Count <= n - 1; };
  int score = 4 * n;
  if (inner(count[ccUpper])) score += 2 * (n - count[ccUpper]);
  if (inner(count[ccLower])) score += 2 * (n - count[ccLower]);
  if (inner(count[ccDigit])) score += 4 * count[ccDigit];
  score += 6 * count[ccSymbol];
  if (digitsOnly == 0) score += 2 * middle;
  if (requirements >= 4) score += 2 * requirements;
  score -= lettersOnly + digitsOnly + static_cast<int>(repeatDeduction);
  score -= 2 * (consecutive[ccUpper] + consecutive[ccLower] + consecutive[ccDigit]);
  score -= 3 * (seqLetters + seqDigits + seqSymbols);
  return std::clamp(score, 0, 500);
}

int RatingOfScore(int Score) {
  // nearbyint rounds halves to even in the default rounding mode.
  const double r = std::nearbyint(100.0 * (1.0 - std::exp(-Score / 100.0) / 0.993));
  // Score 0 gives about -0.7, which rounds to -1 and is raised to 0 here.
  return r < 0 ? 0 : static_cast<int>(r);
}

int PasswordQuality(const std::wstring& Pwd) { return RatingOfScore(PasswordScore(Pwd)); }
