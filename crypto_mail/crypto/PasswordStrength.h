// The quality of a password from 0 to 99, by a fixed scheme of bonuses
// (length, mixed classes, digits and symbols, symbols inside the text,
// requirements met) and deductions (letters or digits only, repeated
// characters, runs of one class, sequences such as "abc", "321" or "#$%").
// Blanks do not count. Only ASCII letters and digits are letters and
// digits; every other character is a symbol.
#pragma once
#include <string>

// The score before rating, 0 to 500.
int PasswordScore(const std::wstring& Pwd);
// round(100 x (1 - e^(-Score / 100) / 0.993)), halves to even, at least 0:
// 0 rates 0, 500 rates 99.
int RatingOfScore(int Score);
// RatingOfScore(PasswordScore(Pwd)).
int PasswordQuality(const std::wstring& Pwd);
