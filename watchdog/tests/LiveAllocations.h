// Counts the memory blocks of operator new that are alive, for tests that
// show an operation frees everything it allocated. Every test of this
// executable allocates through the counting operators.
#pragma once

long LiveAllocations();
