// Allocation through operator new with a ceiling, so that a run can be made to run out of
// memory on purpose: any single allocation larger than Limit fails with std::bad_alloc.
// Linking limited_new.cpp replaces the program's operator new and delete.
#pragma once

#include <cstddef>

namespace LimitedNew {

// 0: no ceiling.
inline std::size_t Limit = 0;

}  // namespace LimitedNew
