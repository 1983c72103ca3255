// Ranks the 256 byte values by how often they stand in the files given, which should be
// build logs as they come (compiler command lines and diagnostics, test runs, package
// installs), and prints the ranks as the body of the table in src/scan/textset.cpp that
// the search's prefilter is placed by: 0 for the rarest, 255 for the commonest. Bytes
// that stand equally often, most of all those that never do, take the order of their
// values.
//
//   byteranks LOG...
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: byteranks LOG...\n");
    return 2;
  }
  std::array<std::uint64_t, 256> count{};
  std::uint64_t total = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "byteranks: cannot read %s\n", argv[i]);
      return 1;
    }
    for (std::istreambuf_iterator<char> p(in), end; p != end; ++p) {
      ++count[static_cast<unsigned char>(*p)];
      ++total;
    }
  }
  std::array<int, 256> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] < count[b]; });
  std::array<int, 256> rank{};
  for (int r = 0; r < 256; ++r) rank[order[r]] = r;
  std::printf("    // %llu bytes of %d logs\n", static_cast<unsigned long long>(total), argc - 1);
  for (int row = 0; row < 256; row += 16) {
    std::printf("   ");
    for (int c = row; c < row + 16; ++c) std::printf(" %3d,", rank[c]);
    std::printf("  // 0x%02X\n", row);
  }
  return 0;
}
