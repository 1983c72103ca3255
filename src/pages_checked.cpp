// Page buffers for the checked builds: each ends at a guard page (pages_guard_posix.cpp).
#include "pages.h"

namespace Pages {

Buffer Allocate(std::size_t size) { return AllocateGuarded(size); }

}  // namespace Pages
