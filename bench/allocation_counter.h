// Counts the heap allocations the whole process makes, through malloc or operator new.
#pragma once

#include <cstdint>

std::uint64_t AllocationCount();
