// The echo, vector and portable forms, against a plain model, with the input cut into
// calls at every place the caller may cut it (anywhere but between a CR and its LF).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "bytes.h"
#include "echo.h"
#include "echo_check.h"

namespace {

// The model: split at LF, drop every CR, mark and CR LF around each line.
std::string Model(const std::string& in) {
  std::string out;
  std::size_t start = 0;
  while (start < in.size()) {
    const std::size_t lf = in.find('\n', start);
    const bool ended = lf != std::string::npos;
    std::string line = in.substr(start, (ended ? lf : in.size()) - start);
    std::erase(line, '\r');
    out += "\xF9" + line + (ended ? "\r\n" : "");
    start = ended ? lf + 1 : in.size();
  }
  return out;
}

bool HasLoneCr(const std::string& in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n')) return true;
  }
  return false;
}

std::string EchoInCalls(const EchoCall& echo, const std::string& in, std::size_t cut,
                        bool& droppedCr) {
  std::string out(Echo::MaxOutput(in.size()), '\0');
  auto* const first = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* o = first;
  bool open = false;
  droppedCr = false;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* const end = p + in.size();
  while (p < end) {
    const unsigned char* stop = static_cast<std::size_t>(end - p) > cut ? p + cut : end;
    if (stop < end && stop[-1] == '\r') ++stop;
    o = echo(p, stop, o, open, droppedCr);
    p = stop;
  }
  out.resize(static_cast<std::size_t>(o - first));
  return out;
}

}  // namespace

void CheckEchoForm(const EchoCall& withCr, const EchoCall& withoutCr) {
  std::mt19937 random(7);
  for (const std::string alphabet : {"ab\n\n\xF9", "ab\n\n\r\xF9", "a\r\r\n"}) {
    for (int round = 0; round < 1500; ++round) {
      std::string in(random() % 150, ' ');
      for (char& c : in) c = alphabet[random() % alphabet.size()];
      const std::string want = Model(in);
      const bool lone = HasLoneCr(in);
      for (std::size_t cut : {1, 2, 15, 16, 31, 32, 33, 63, 64, 65, 1000}) {
        SCOPED_TRACE(::testing::PrintToString(in) + " cut " + std::to_string(cut));
        bool dropped = false;
        ASSERT_TRUE(SameBytes(EchoInCalls(withCr, in, cut, dropped), want));
        ASSERT_EQ(dropped, lone);
        if (in.find('\r') == std::string::npos) {
          ASSERT_TRUE(SameBytes(EchoInCalls(withoutCr, in, cut, dropped), want));
        }
      }
    }
  }
}

namespace {

TEST(Echo, AgreesWithTheModelHoweverTheInputIsCut) {
  CheckEchoForm(Echo::EchoLinesWithCr, [](const unsigned char* b, const unsigned char* e,
                                          unsigned char* o, bool& open, bool&) {
    return Echo::EchoLines(b, e, o, open);
  });
}

TEST(Echo, PortableFormAgreesWithTheModel) {
  CheckEchoForm(Echo::EchoLinesPortable, Echo::EchoLinesPortable);
}

}  // namespace
