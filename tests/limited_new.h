// Allocation through operator new with a ceiling, so that a run can be made to run out of
// memory on purpose: an allocation that would bring what the allocations made since the
// ceiling was set hold at once above it fails with std::bad_alloc, as when memory runs
// out, whether the memory is asked for at once or piece by piece. Linking
// limited_new.cpp replaces the program's operator new and delete.
#pragma once

#include <cstddef>

namespace LimitedNew {

// The ceiling in force; 0: none, and what is allocated then is not counted. Code may
// set it to 0 for a while and back, to allocate beside a run without counting.
inline std::size_t Limit = 0;

// Sets a new ceiling, with nothing held under it yet; 0: none.
void SetLimit(std::size_t limit);

}  // namespace LimitedNew
