// Page buffers for the program as it ships: aligned memory from the heap, no guard.
#include <new>

#include "pages.h"

namespace Pages {

namespace {

void FreeAligned(unsigned char* p, std::size_t) { ::operator delete[](p, std::align_val_t{PageSize}); }

}  // namespace

Buffer Allocate(std::size_t size) {
  auto* p = static_cast<unsigned char*>(::operator new[](size, std::align_val_t{PageSize}));
  return Buffer(p, Release{FreeAligned, size});
}

}  // namespace Pages
