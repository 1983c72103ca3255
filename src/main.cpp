// The process entry: hands the arguments to the platform layer and runs the filter.
#include "platform.h"
#include "tarnquell.h"

int main(int argc, char** argv) {
  Platform::SaveArguments(argc, argv);
  return Tarnquell::Main();
}
