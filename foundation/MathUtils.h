// Small arithmetic helpers.
#pragma once
#include <cstdint>

// 2 to the power N, N clamped to 0..63 (63 gives only the sign bit).
int64_t PowerOfTwo(int N);
