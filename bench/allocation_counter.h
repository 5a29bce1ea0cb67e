// Counts the heap allocations the whole process makes, through malloc or operator new.
#pragma once

#include <cstdint>

std::uint64_t AllocationCount();

// Of those, the ones libX11 and libxcb make, counted from the call of FindXLibraries on.
std::uint64_t XLibraryAllocationCount();
void FindXLibraries();
