// The scans at the edges of their 64-byte chunks, in every form: a chunk is echoed one of
// a few ways by what its breaks are (long lines, short lines, dense ones, empty lines,
// CRs), its breaks and lone CRs are told from masks of its bytes and of the next chunk's
// first, and a fault there shows only where a chunk's first or last bytes meet the
// next. So each way's chunks are given a break at each of their first and last 8 bytes,
// with each kind of first byte of their own and of the next chunk (an LF, a CR, neither,
// or the input's end), and every pattern of LFs in one group of 8 bytes; the echo, the
// control bytes and the clean-up of CRs are held against the plain models.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "scan_forms.h"
#include "scan_models.h"

namespace {

// A line repeated to fill the input: each makes its chunks take one way of the echo.
struct Way {
  const char* Name;
  std::string Line;
};

const Way Ways[] = {
    {"long lines", std::string(40, 'l') + "\n"},
    {"long CR LF lines", std::string(37, 'L') + "\r\n"},
    {"lines of 31 bytes", std::string(30, 'm') + "\n"},
    {"short lines", "abcd\n"},
    {"short CR LF lines", "abc\r\n"},
    {"lines of one byte", "a\n"},
    {"empty lines", "\n"},
    {"empty CR LF lines", "\r\n"},
    {"progress lines", "[ 42%] step\r"},
    {"dense lone CRs", "a\r"},
    {"no line end", "n"},
    {"UTF-8 lines", "Gr\xC3\xBC\xC3\x9F""e \xE2\x80\x93 caf\xC3\xA9 \xE2\x9C\x93 done\n"},
    {"bytes from the high half", "\xF9\x80\xFF\xC3"},
};

std::string Fill(const std::string& line, std::size_t size) {
  std::string s;
  while (s.size() < size) s += line;
  s.resize(size);
  return s;
}

// The echo of `in` in calls that end at `cut` bytes each (never between a CR and its
// LF), with the output room exactly as large as the scans may use.
std::string Echo(const ScanForm& form, bool withCr, const std::string& in, std::size_t cut) {
  const Exact bytes(in);
  std::string out(Scan::MaxOutput(in.size()), '\0');
  auto* const first = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* o = first;
  bool open = false;
  for (const unsigned char* p = bytes.begin(); p < bytes.end();) {
    const unsigned char* stop = static_cast<std::size_t>(bytes.end() - p) > cut ? p + cut : bytes.end();
    if (stop < bytes.end() && stop[-1] == '\r') ++stop;
    o = withCr ? form.EchoLinesWithCr(p, stop, o, open) : form.EchoLines(p, stop, o, open);
    p = stop;
  }
  out.resize(static_cast<std::size_t>(o - first));
  return out;
}

// Every scan of a chunk's bytes on `in`, against the models: the echo whole and cut at
// chunk edges (EchoLines too where `in` holds no CR), the control bytes of `in` and of
// each of its first 64 * k bytes, and the clean-up of CRs in place and elsewhere.
::testing::AssertionResult ScansAgree(const ScanForm& form, const std::string& in) {
  auto fails = [&](const std::string& what) {
    return ::testing::AssertionFailure() << form.Name << ", " << what << ", input "
                                         << ::testing::PrintToString(in);
  };
  const std::string echo = ModelEcho(in);
  const bool crs = in.find('\r') != std::string::npos;
  for (const std::size_t cut : {in.size(), std::size_t{64}, std::size_t{65}, std::size_t{127}}) {
    if (cut == 0) continue;
    const ::testing::AssertionResult same = SameBytes(Echo(form, true, in, cut), echo);
    if (!same) return fails("echo with CRs cut at " + std::to_string(cut)) << ": " << same.message();
    if (!crs) {
      const ::testing::AssertionResult plain = SameBytes(Echo(form, false, in, cut), echo);
      if (!plain) return fails("echo cut at " + std::to_string(cut)) << ": " << plain.message();
    }
  }
  for (std::size_t size = in.size() % 64; size <= in.size(); size += 64) {
    const std::string part = in.substr(0, size);
    const Exact bytes(part);
    const Scan::ControlBytes got = form.FindControlBytes(bytes.begin(), part.size());
    const Scan::ControlBytes want = ModelControl(part);
    if (got.Size != want.Size || got.HasCr != want.HasCr || got.HasLoneCr != want.HasLoneCr) {
      return fails("control bytes of the first " + std::to_string(size)) << ": size " << got.Size
             << " CR " << got.HasCr << " lone " << got.HasLoneCr;
    }
  }
  const std::string clean = WithoutCrs(in);
  const Exact inPlace(in);
  unsigned char* end = form.DropCarriageReturns(inPlace.begin(), inPlace.end(), inPlace.begin());
  if (std::string(inPlace.begin(), end) != clean) return fails("CRs dropped in place");
  const Exact source(in);
  const Exact apart(in);
  end = form.DropCarriageReturns(source.begin(), source.end(), apart.begin());
  if (std::string(apart.begin(), end) != clean) return fails("CRs dropped elsewhere");
  return ::testing::AssertionSuccess();
}

// A break at each of the first and last 8 bytes of the second chunk, which begins with an
// LF, a CR or neither, and is followed by a chunk that begins with an LF, a CR or
// neither, or by the input's end: the vector loops take the second chunk as a chunk
// with others after it, or leave it to the portable tail.
TEST(ChunkEdges, ABreakAtEachEdgeOfAChunkWithEveryNeighbour) {
  const std::string breaks[] = {"\r", "\n", "\r\n", "\r\r", "\n\r"};
  const char firsts[] = {'\n', '\r', 'f'};
  for (const ScanForm& form : AllForms()) {
    for (const Way& way : Ways) {
      for (const std::string& brk : breaks) {
        for (std::size_t at = 64; at < 128; at = at == 71 ? 120 : at + 1) {
          for (const char first : firsts) {
            for (const char next : {'\n', '\r', 'x', '\0'}) {
              std::string in = Fill(way.Line, 320);
              in[64] = first;
              in.replace(at, brk.size(), brk);
              if (next == '\0') {
                in.resize(128);
              } else if (at + brk.size() <= 128) {
                in[128] = next;
              }
              ASSERT_TRUE(ScansAgree(form, in)) << way.Name;
            }
          }
        }
      }
    }
  }
}

// Every pattern of LFs in one group of 8 bytes of a chunk, alone and with a CR before
// each LF that has a byte before it in the group, and the same with the group's other
// bytes CRs: the shuffle tables of short and dense chunks hold an entry for each.
TEST(ChunkEdges, EveryPatternOfLineEndsInAGroupOfEight) {
  for (const ScanForm& form : AllForms()) {
    for (const Way& way : Ways) {
      for (const std::size_t group : {64, 104, 120}) {
        for (int mask = 0; mask < 256; ++mask) {
          for (int variant = 0; variant < 3; ++variant) {
            std::string in = Fill(way.Line, 320);
            for (int i = 0; i < 8; ++i) {
              const bool lf = (mask >> i & 1) != 0;
              char c = lf ? '\n' : 'g';
              if (variant == 1 && !lf && i < 7 && (mask >> (i + 1) & 1) != 0) c = '\r';
              if (variant == 2 && !lf) c = '\r';
              in[group + i] = c;
            }
            ASSERT_TRUE(ScansAgree(form, in)) << way.Name << " mask " << mask;
          }
        }
      }
    }
  }
}

// A whole chunk of each way, in every place from the range's start to past the point
// where the vector loops leave the rest to the portable tail, so that each way's chunk
// stands first, between others and last.
TEST(ChunkEdges, EachWaysChunkInEveryPlaceOfARange) {
  for (const ScanForm& form : AllForms()) {
    for (const Way& way : Ways) {
      for (const Way& around : Ways) {
        for (std::size_t at = 0; at <= 200; at += (at % 64 < 2 || at % 64 > 61) ? 1 : 29) {
          std::string in = Fill(around.Line, 320);
          in.replace(at, 64, Fill(way.Line, 64));
          ASSERT_TRUE(ScansAgree(form, in)) << way.Name << " in " << around.Name << " at " << at;
        }
      }
    }
  }
}

// The mark and a CR at every place of two steps of 128 bytes, among bytes from 0x80 up
// and among ASCII: a pass that takes a step's bytes for numbers must take them unsigned.
TEST(ChunkEdges, ControlBytesAmongBytesFromTheHighHalf) {
  for (const ScanForm& form : AllForms()) {
    for (const char background : {'\x80', '\xFF', '\xF9', 'a', '\x7F'}) {
      for (const char control : {'\x1a', '\r'}) {
        for (std::size_t at = 0; at < 256; ++at) {
          std::string in(320, background);
          in[at] = control;
          const Exact bytes(in);
          const Scan::ControlBytes got = form.FindControlBytes(bytes.begin(), in.size());
          const Scan::ControlBytes want = ModelControl(in);
          ASSERT_TRUE(got.Size == want.Size && got.HasCr == want.HasCr && got.HasLoneCr == want.HasLoneCr)
              << form.Name << " byte " << static_cast<int>(control) << " at " << at << " among "
              << static_cast<int>(static_cast<unsigned char>(background)) << ": size " << got.Size;
        }
      }
    }
  }
}

}  // namespace
