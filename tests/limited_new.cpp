// The replacement operator new and delete, on malloc and free, with the ceiling. Each
// block carries a header that says how much of it counts against the ceiling, and under
// which ceiling, so that a block allocated before one was set does not count when freed.
#include "limited_new.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

struct alignas(16) Header {
  std::size_t Counted;  // 0 where no ceiling was in force
  unsigned Ceiling;     // the ceiling it was counted under
};

std::size_t Held = 0;   // what the blocks counted under the current ceiling hold
unsigned Ceiling = 0;   // counts the ceilings set

void* Allocate(std::size_t size) {
  const std::size_t limit = LimitedNew::Limit;
  if (limit != 0 && (size > limit || Held > limit - size)) throw std::bad_alloc();
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + (size == 0 ? 1 : size)));
  if (header == nullptr) throw std::bad_alloc();
  header->Counted = limit != 0 ? size : 0;
  header->Ceiling = Ceiling;
  Held += header->Counted;
  return header + 1;
}

void Free(void* p) {
  if (p == nullptr) return;
  Header* header = static_cast<Header*>(p) - 1;
  if (header->Ceiling == Ceiling) Held -= header->Counted;
  std::free(header);
}

// Over-aligned blocks come from a larger plain one, whose address is kept just before
// the aligned block, so that this works alike with every C library.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::uintptr_t>(alignment);
  auto* raw = static_cast<unsigned char*>(Allocate(size + align + sizeof(void*)));
  const auto first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  const auto start = (first + align - 1) / align * align;
  void** block = reinterpret_cast<void**>(start);
  block[-1] = raw;
  return block;
}

void FreeAligned(void* p) {
  if (p != nullptr) Free(static_cast<void**>(p)[-1]);
}

}  // namespace

namespace LimitedNew {

void SetLimit(std::size_t limit) {
  Limit = limit;
  Held = 0;
  ++Ceiling;
}

}  // namespace LimitedNew

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
