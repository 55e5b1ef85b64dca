#include "watchdog/tests/LiveAllocations.h"
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> live{0};
}

long LiveAllocations() { return live.load(); }

// The other forms of new and delete of the standard library (arrays,
// nothrow) call these.
void* operator new(std::size_t Size) {
  void* p = std::malloc(Size ? Size : 1);
  if (!p) throw std::bad_alloc();
  ++live;
  return p;
}

void operator delete(void* P) noexcept {
  if (!P) return;
  --live;
  std::free(P);
}

void operator delete(void* P, std::size_t) noexcept { operator delete(P); }
