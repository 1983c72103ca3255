// Memory that starts on a page boundary. Reads land there and writes leave from there:
// some processors copy between the page cache and a buffer several times more slowly
// when the buffer starts a few bytes past a page (or a 32-byte boundary).
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace Pages {

constexpr std::size_t PageSize = 4096;

constexpr std::size_t RoundUp(std::size_t size) {
  return (size + PageSize - 1) / PageSize * PageSize;
}

struct Release {
  void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{PageSize}); }
};

using Buffer = std::unique_ptr<unsigned char[], Release>;

// `size` bytes, not set to anything, starting on a page.
inline Buffer Allocate(std::size_t size) {
  return Buffer(static_cast<unsigned char*>(::operator new[](size, std::align_val_t{PageSize})));
}

}  // namespace Pages
