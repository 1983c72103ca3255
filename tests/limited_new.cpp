// The replacement operator new and delete, on malloc and free, with the ceiling. The
// blocks counted against it are remembered in a table of their own, not in a header
// beside each block: a header would lie in memory that the sanitizers then take for the
// block's, and a read one byte before a block would no longer be seen.
#include "limited_new.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// The blocks counted under the current ceiling, by open addressing. A run holds a few
// dozen blocks at once; a table that fills up is a fault of the test, not of the run.
constexpr std::size_t Slots = 4096;
// Addresses as numbers: the compiler would take a pointer to a new block for one to
// memory that is read, and warn that it is not set.
struct Slot {
  std::uintptr_t Block;  // Empty: never used since the table was emptied; Gone: freed
  std::size_t Size;
};
constexpr std::uintptr_t Empty = 0, Gone = 1;
Slot Table[Slots];
std::size_t Used = 0;  // slots that are not Empty

std::size_t Held = 0;  // what the counted blocks hold

std::size_t Home(std::uintptr_t p) {
  return static_cast<std::size_t>((p >> 4) * 0x9E3779B97F4A7C15u >> 52) % Slots;
}

void Remember(std::uintptr_t p, std::size_t size) {
  if (Used + 1 >= Slots) std::abort();
  std::size_t i = Home(p);
  while (Table[i].Block != Empty && Table[i].Block != Gone) i = (i + 1) % Slots;
  if (Table[i].Block == Empty) ++Used;
  Table[i] = {p, size};
  Held += size;
}

void Forget(std::uintptr_t p) {
  if (Used == 0) return;
  for (std::size_t i = Home(p); Table[i].Block != Empty; i = (i + 1) % Slots) {
    if (Table[i].Block == p) {
      Held -= Table[i].Size;
      Table[i].Block = Gone;
      return;
    }
  }
}

void* Allocate(std::size_t size) {
  const std::size_t limit = LimitedNew::Limit;
  if (limit != 0 && (size > limit || Held > limit - size)) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (limit != 0) Remember(reinterpret_cast<std::uintptr_t>(p), size);
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  Forget(reinterpret_cast<std::uintptr_t>(p));
  std::free(p);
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
  if (Used != 0) {
    for (Slot& slot : Table) slot = {Empty, 0};
    Used = 0;
  }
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
