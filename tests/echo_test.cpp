// The echo, vector and portable forms, against a plain model, with the input cut into
// calls at every place the caller may cut it (anywhere but between a CR and its LF).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bytes.h"
#include "echo.h"

namespace {

// The model: split at LF, drop the CR before it, mark and CR LF around each line.
std::string Model(const std::string& in) {
  std::string out;
  std::size_t start = 0;
  while (start < in.size()) {
    std::size_t lf = in.find('\n', start);
    const bool ended = lf != std::string::npos;
    std::string line = in.substr(start, (ended ? lf : in.size()) - start);
    if (ended && !line.empty() && line.back() == '\r') line.pop_back();
    out += "\xF9" + line + (ended ? "\r\n" : "");
    start = ended ? lf + 1 : in.size();
  }
  return out;
}

using EchoFunction = unsigned char* (*)(const unsigned char*, const unsigned char*, unsigned char*, bool&);

std::string EchoInCalls(EchoFunction echo, const std::string& in, std::size_t cut) {
  std::string out(Echo::MaxOutput(in.size()) + 64, '\0');
  auto* const first = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* o = first;
  bool open = false;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* const end = p + in.size();
  while (p < end) {
    const unsigned char* stop = static_cast<std::size_t>(end - p) > cut ? p + cut : end;
    if (stop < end && stop[-1] == '\r') ++stop;
    o = echo(p, stop, o, open);
    p = stop;
  }
  out.resize(static_cast<std::size_t>(o - first));
  return out;
}

TEST(Echo, AgreesWithTheModelHoweverTheInputIsCut) {
  std::mt19937 random(7);
  const std::string alphabet = "ab\n\n\r\xF9";
  for (int round = 0; round < 3000; ++round) {
    std::string in(random() % 100, ' ');
    for (char& c : in) c = alphabet[random() % alphabet.size()];
    // No lone CR: the block reader drops those before the echo sees a block.
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n')) in[i] = 'c';
    }
    const std::string want = Model(in);
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{15}, std::size_t{16},
                            std::size_t{17}, std::size_t{33}, std::size_t{1000}}) {
      ASSERT_TRUE(SameBytes(EchoInCalls(Echo::EchoLines, in, cut), want))
          << ::testing::PrintToString(in) << " cut " << cut;
      ASSERT_TRUE(SameBytes(EchoInCalls(Echo::EchoLinesPortable, in, cut), want));
    }
  }
}

}  // namespace
