// The fuzz targets keep the allocator that libFuzzer and the sanitizers give them: the
// scripted kernel still sets the tests' allocation ceiling for each run, and here
// nothing holds the run to it.
#include "limited_new.h"

namespace LimitedNew {

void SetLimit(std::size_t limit) { Limit = limit; }

}  // namespace LimitedNew
