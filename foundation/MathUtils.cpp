/*
 * Computes powers of two by shifting an unsigned one.
 */
#include "foundation/MathUtils.h"

int64_t PowerOfTwo(int N) {
  if (N < 0) N = 0;
  if (N > 63) N = 63;
  return static_cast<int64_t>(uint64_t(1) << N);
}
