// Memory that starts on a page boundary. Reads land there and writes leave from there:
// some processors copy between the page cache and a buffer several times more slowly
// when the buffer starts a few bytes past a page (or a 32-byte boundary).
//
// In the checked builds (the sanitizers, the fuzz targets) every such buffer ends right
// at an inaccessible guard page instead, so that a scan or a copy that runs one byte past
// the room it may use faults at once rather than landing unseen in the rest of a page.
// A buffer of whole pages still starts on one there; a smaller one starts part of the
// way into its first page, which changes only its speed. CMake picks the file that
// defines Allocate.
#pragma once

#include <cstddef>
#include <memory>

namespace Pages {

constexpr std::size_t PageSize = 4096;

constexpr std::size_t RoundUp(std::size_t size) {
  return (size + PageSize - 1) / PageSize * PageSize;
}

// Hands a buffer back the way it was allocated.
struct Release {
  void (*Free)(unsigned char* p, std::size_t size) = nullptr;
  std::size_t Size = 0;
  void operator()(unsigned char* p) const { Free(p, Size); }
};

using Buffer = std::unique_ptr<unsigned char[], Release>;

// `size` bytes, not set to anything: starting on a page, or in a checked build ending at
// a guard page. Throws std::bad_alloc when memory runs out.
Buffer Allocate(std::size_t size);

// POSIX builds only: `size` bytes, not set to anything, that end right where an
// inaccessible page begins, so that the first byte past them faults.
Buffer AllocateGuarded(std::size_t size);

}  // namespace Pages
