// Buffers that end at a guard page, on POSIX: the pages come from the heap, so that a
// ceiling on allocations holds them as it holds any other memory, and the page after
// the buffer is made inaccessible with mprotect until the buffer is given back.
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "pages.h"

namespace Pages {

namespace {

// The whole pages that hold the buffer; the guard is the page after them.
std::size_t Room(std::size_t size) { return RoundUp(size); }

// How far into its pages the buffer starts: as far as lets it end at the guard.
std::size_t Offset(std::size_t size) { return Room(size) - size; }

bool Protect(unsigned char* pages, std::size_t size, int access) {
  return mprotect(pages + Room(size), PageSize, access) == 0;
}

void FreeGuarded(unsigned char* p, std::size_t size) {
  unsigned char* const pages = p - Offset(size);
  // The heap would fault on the guard if it got the page back still locked.
  if (!Protect(pages, size, PROT_READ | PROT_WRITE)) std::abort();
  ::operator delete[](pages, std::align_val_t{PageSize});
}

}  // namespace

Buffer AllocateGuarded(std::size_t size) {
  auto* pages =
      static_cast<unsigned char*>(::operator new[](Room(size) + PageSize, std::align_val_t{PageSize}));
  if (!Protect(pages, size, PROT_NONE)) {
    ::operator delete[](pages, std::align_val_t{PageSize});
    throw std::bad_alloc();
  }
  return Buffer(pages + Offset(size), Release{FreeGuarded, size});
}

}  // namespace Pages
