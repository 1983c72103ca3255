// tarnquell with a ceiling of 1 MiB on the memory it allocates, for the test of memory that
// runs out on Windows, where nothing outside the program can set such a limit under
// wine: the same program, with an allocation that fails on purpose.
#include "limited_new.h"
#include "platform.h"
#include "tarnquell.h"

int main(int argc, char** argv) {
  LimitedNew::SetLimit(1 << 20);
  Platform::SaveArguments(argc, argv);
  return Tarnquell::Main();
}
