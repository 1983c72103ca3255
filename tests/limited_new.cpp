// The replacement operator new and delete, on malloc and free, with the ceiling.
#include "limited_new.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

void* Allocate(std::size_t size) {
  if (LimitedNew::Limit != 0 && size > LimitedNew::Limit) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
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
  if (p != nullptr) std::free(static_cast<void**>(p)[-1]);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
