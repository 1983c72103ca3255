// The floors of a pipeline stage, for the bench to hold the filter against: a stage that
// only writes and one that only reads, each through a pipe widened to 1 MiB and in
// blocks of 256 KiB from a page, as the filter's own reads and writes are.
//
//   pipestage write SIZE     writes SIZE bytes (K, M or G suffix) of log lines from memory
//   pipestage read           reads standard input to its end and keeps nothing
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "logs.h"
#include "sys.h"

namespace {

constexpr std::size_t BlockSize = 256 * 1024;

unsigned char* PageBlock() {
  void* p = nullptr;
  if (posix_memalign(&p, 4096, BlockSize) != 0) std::exit(1);
  return static_cast<unsigned char*>(p);
}

int WriteAll(std::size_t size) {
  Sys::WidenPipe(1);
  unsigned char* const block = PageBlock();
  const std::string lines = Logs::MakeLog(BlockSize, Logs::Kind::Rare);
  std::memcpy(block, lines.data(), BlockSize);
  for (std::size_t left = size; left > 0;) {
    const std::size_t piece = left < BlockSize ? left : BlockSize;
    for (std::size_t done = 0; done < piece;) {
      const ssize_t n = write(1, block + done, piece - done);
      if (n <= 0) return 1;
      done += static_cast<std::size_t>(n);
    }
    left -= piece;
  }
  return 0;
}

int ReadAll() {
  Sys::WidenPipe(0);
  unsigned char* const block = PageBlock();
  while (true) {
    const ssize_t n = read(0, block, BlockSize);
    if (n == 0) return 0;
    if (n < 0) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "write") return WriteAll(Logs::ParseSize(argv[2]));
  if (argc == 2 && std::string_view(argv[1]) == "read") return ReadAll();
  std::fputs("usage: pipestage write SIZE | pipestage read\n", stderr);
  return 2;
}
