// Replaces glibc's allocation entry points with counting ones that hand on to glibc's own;
// operator new allocates through malloc, so it is counted too. An allocation whose caller lies
// in libX11 or libxcb is counted apart as well: those libraries keep each event they read, and
// each reply, in a buffer of their own.
#include "allocation_counter.h"

#include <link.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
// These names reach glibc's allocator directly. Calling malloc from the replacements below would
// come back to the replacement and recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Constant-initialised, so it can count allocations made before this file's dynamic initialisation
// would run.
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> x_library_allocations{0};

struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};
constexpr int kMaxRanges = 16;
// Plain data published through x_library_range_count: entries are written first, then the count is
// stored, and readers look only below the count.
CodeRange x_library_code[kMaxRanges];
std::atomic<int> x_library_range_count{0};

int NoteIfXLibrary(dl_phdr_info* info, std::size_t, void* data) {
  int& count = *static_cast<int*>(data);
  const char* name = info->dlpi_name;
  if (name == nullptr || (std::strstr(name, "/libX11.so") == nullptr && std::strstr(name, "/libxcb.so") == nullptr)) {
    return 0;
  }
  // Once the table is full, further segments are left out, and allocations made from them appear
  // in the total alone.
  for (int i = 0; i < info->dlpi_phnum && count < kMaxRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    // Segment addresses are relative to where the object was loaded: a load address of
    // 0x7f0000000000 and a p_vaddr of 0x8000 give 0x7f0000008000. The end is exclusive.
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    x_library_code[count++] = CodeRange{begin, begin + segment.p_memsz};
  }
  return 0;
}

// Runs inside every counted allocation, so nothing here may allocate, or it would call itself
// again.
void Count(const void* caller) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  const auto address = reinterpret_cast<std::uintptr_t>(caller);
  // Pairs with the release store in FindXLibraries. The count is 0 until then, so no allocation is
  // attributed to the X libraries.
  const int ranges = x_library_range_count.load(std::memory_order_acquire);
  for (int i = 0; i < ranges; ++i) {
    if (address >= x_library_code[i].begin && address < x_library_code[i].end) {
      x_library_allocations.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
}

}  // namespace

std::uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

std::uint64_t XLibraryAllocationCount() { return x_library_allocations.load(std::memory_order_relaxed); }

// Sees only the objects loaded at the time of the call, so libX11 and libxcb must already be
// loaded.
void FindXLibraries() {
  int count = 0;
  dl_iterate_phdr(NoteIfXLibrary, &count);
  x_library_range_count.store(count, std::memory_order_release);
}

extern "C" {

void* malloc(std::size_t size) {
  // The return address is taken here, in the entry point itself, because inside Count it could
  // name this function and not the allocating library.
  Count(__builtin_return_address(0));
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  Count(__builtin_return_address(0));
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
  // Counts one for each call, whether the block moves, grows or shrinks.
  Count(__builtin_return_address(0));
  return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  Count(__builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count(__builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  Count(__builtin_return_address(0));
  void* pointer = __libc_memalign(alignment, size);
  // The error is the return value, and *result is left untouched on failure.
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}

void free(void* pointer) { __libc_free(pointer); }

}  // extern "C"
