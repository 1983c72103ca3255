// Every form of the scans that this build holds, against plain models: the control bytes
// of a block, the last line end, the clean-up of CRs, the echo, and the search for up to
// ten texts at once. Inputs run to several hundred bytes, so that each vector loop, its
// hand-over to the portable tail and every 64-byte edge are crossed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "ranks.h"
#include "scan_forms.h"

namespace {

// A copy of `s` in memory of exactly its size, so that the sanitizer build catches a scan
// that reads a single byte past the end of its range.
class Exact {
 public:
  explicit Exact(const std::string& s) : Bytes(new unsigned char[s.size()]), Size(s.size()) {
    std::copy(s.begin(), s.end(), Bytes.get());
  }
  unsigned char* begin() const { return Bytes.get(); }
  unsigned char* end() const { return Bytes.get() + Size; }

 private:
  std::unique_ptr<unsigned char[]> Bytes;
  std::size_t Size;
};

std::string Random(std::mt19937& random, std::size_t size, const std::string& alphabet) {
  std::string s(size, ' ');
  for (char& c : s) c = alphabet[random() % alphabet.size()];
  return s;
}

// ---- Models ----

std::string ModelEcho(const std::string& in) {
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

bool ModelHasLoneCr(const std::string& in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n')) return true;
  }
  return false;
}

Scan::ControlBytes ModelControl(const std::string& in) {
  const std::string kept = in.substr(0, in.find('\x1a'));
  return {kept.size(), kept.find('\r') != std::string::npos, ModelHasLoneCr(kept)};
}

std::string Upper(std::string s) {
  Scan::UpperCase(s);
  return s;
}

// The texts of `texts` (text i at index i - 1) that occur in `hay`.
unsigned ModelTextsIn(const std::vector<std::string>& texts, bool fold, const std::string& hay) {
  const std::string tested = fold ? Upper(hay) : hay;
  unsigned found = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (tested.find(fold ? Upper(texts[i]) : texts[i]) != std::string::npos) found |= 2u << i;
  }
  return found;
}

// The last position where any of them starts, or -1.
std::ptrdiff_t ModelLastMatch(const std::vector<std::string>& texts, bool fold,
                              const std::string& hay) {
  const std::string tested = fold ? Upper(hay) : hay;
  std::ptrdiff_t last = -1;
  for (const std::string& text : texts) {
    const std::size_t at = tested.rfind(fold ? Upper(text) : text);
    if (at != std::string::npos) last = std::max(last, static_cast<std::ptrdiff_t>(at));
  }
  return last;
}

// Each set made once: the tests search with the same few sets thousands of times, and
// making one costs more than a search of a short range.
const Scan::TextSet& MakeSet(const std::vector<std::string>& texts, bool fold) {
  static std::map<std::pair<std::vector<std::string>, bool>, Scan::TextSet> made;
  if (made.size() > 4096) made.clear();
  auto [place, added] = made.try_emplace({texts, fold});
  if (added) {
    std::array<std::string_view, Scan::MaxTexts + 1> views{};
    for (std::size_t i = 0; i < texts.size(); ++i) views[i + 1] = texts[i];
    place->second = Scan::MakeTextSet(views, fold);
  }
  return place->second;
}

// ---- Helpers that drive a form ----

std::string EchoInCalls(const ScanForm& form, bool withCr, const std::string& in,
                        std::size_t cut) {
  std::string out(Scan::MaxOutput(in.size()), '\0');
  auto* const first = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* o = first;
  bool open = false;
  const Exact bytes(in);
  const unsigned char* p = bytes.begin();
  const unsigned char* const end = bytes.end();
  while (p < end) {
    const unsigned char* stop = static_cast<std::size_t>(end - p) > cut ? p + cut : end;
    if (stop < end && stop[-1] == '\r') ++stop;  // callers never part a CR from its LF
    o = withCr ? form.EchoLinesWithCr(p, stop, o, open)
               : form.EchoLines(p, stop, o, open);
    p = stop;
  }
  out.resize(static_cast<std::size_t>(o - first));
  return out;
}

// The search of `hay` by `form` with the set `set` of `texts`, checked against the models
// for every wanted set given.
void CheckSearchWith(const ScanForm& form, const Scan::TextSet& set,
                     const std::vector<std::string>& texts, bool fold, const std::string& hay) {
  const unsigned all = set.Searchable;
  const Exact bytes(hay);
  const unsigned char* const begin = bytes.begin();
  const unsigned char* const end = bytes.end();
  // Said only on a failure: printing every range searched would take most of the time.
  const auto where = [&] {
    return std::string(form.Name) + " texts " + ::testing::PrintToString(texts) +
           (fold ? " /U" : "") + " in " + ::testing::PrintToString(hay);
  };
  ASSERT_EQ(form.TextsIn(set, all, begin, end), ModelTextsIn(texts, fold, hay)) << where();
  const unsigned char* last = form.LastMatch(set, all, begin, end);
  ASSERT_EQ(last == nullptr ? -1 : last - begin, ModelLastMatch(texts, fold, hay)) << where();
  // Each text on its own: the others' buckets must not hide or fake it.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const unsigned one = 2u << i;
    ASSERT_EQ(form.TextsIn(set, one, begin, end), ModelTextsIn({texts[i]}, fold, hay) << i)
        << where();
    last = form.LastMatch(set, one, begin, end);
    ASSERT_EQ(last == nullptr ? -1 : last - begin, ModelLastMatch({texts[i]}, fold, hay))
        << "text " << i + 1 << " alone, " << where();
  }
}

void CheckSearch(const ScanForm& form, const std::vector<std::string>& texts, bool fold,
                 const std::string& hay) {
  CheckSearchWith(form, MakeSet(texts, fold), texts, fold, hay);
}

// The same with each text's fingerprint at `offsets[i]` (text i + 1), as far as it fits.
void CheckSearchPlaced(const ScanForm& form, const std::vector<std::string>& texts,
                       const std::vector<std::uint32_t>& offsets, bool fold, const std::string& hay) {
  std::array<std::uint32_t, Scan::MaxTexts + 1> at{};
  for (std::size_t i = 0; i < offsets.size(); ++i) at[i + 1] = offsets[i];
  const Scan::TextSet set = Scan::PlaceFingerprints(MakeSet(texts, fold), at);
  SCOPED_TRACE("offsets " + ::testing::PrintToString(offsets));
  CheckSearchWith(form, set, texts, fold, hay);
}

// ---- Tests ----

TEST(Scan, EchoAgreesWithTheModelHoweverTheInputIsCut) {
  for (const ScanForm& form : AllForms()) {
    std::mt19937 random(7);
    // Empty lines, lone CRs, CR LF and the mark byte itself, sparse and dense.
    for (const std::string alphabet :
         {"ab\n\n\xF9", "ab\n\n\r\xF9", "a\r\r\n", "\n", "\n\n\n\n\n\n\r", "abcdefghijklmnop\n"}) {
      for (int round = 0; round < 300; ++round) {
        const std::string in = Random(random, random() % 700, alphabet);
        const std::string want = ModelEcho(in);
        for (std::size_t cut : {1, 63, 64, 65, 127, 128, 129, 200, 1000}) {
          const auto where = [&] {
            return std::string(form.Name) + " " + ::testing::PrintToString(in) + " cut " +
                   std::to_string(cut);
          };
          ASSERT_TRUE(SameBytes(EchoInCalls(form, true, in, cut), want)) << where();
          if (in.find('\r') == std::string::npos) {
            ASSERT_TRUE(SameBytes(EchoInCalls(form, false, in, cut), want)) << where();
          }
        }
      }
    }
  }
}

// A CR LF, and a CR before a run of empty lines, at every offset of a 64-byte chunk; and
// the same CR made lone, which the control bytes must tell, even at a chunk's last byte.
TEST(Scan, EchoOfCrLfAtEveryOffset) {
  for (const ScanForm& form : AllForms()) {
    for (std::size_t at = 0; at < 200; ++at) {
      for (const std::string& after :
           {std::string(200, '\n'), std::string("\n") + std::string(150, 'c')}) {
        const std::string in = std::string(at, 'a') + "\r" + after + "b\r\n";
        SCOPED_TRACE(std::string(form.Name) + " at " + std::to_string(at));
        ASSERT_TRUE(SameBytes(EchoInCalls(form, true, in, 1000), ModelEcho(in)));
        const Exact bytes(in);
        ASSERT_FALSE(form.FindControlBytes(bytes.begin(), in.size()).HasLoneCr);
        const std::string lone = in.substr(0, at + 1) + "x" + in.substr(at + 1);
        const Exact loneBytes(lone);
        ASSERT_TRUE(form.FindControlBytes(loneBytes.begin(), lone.size()).HasLoneCr);
        // Cut right after the CR: with what follows unknown, it counts as lone.
        ASSERT_TRUE(form.FindControlBytes(bytes.begin(), at + 1).HasLoneCr);
      }
    }
  }
}

// Chunks whose breaks are dense take another path than sparse ones, and a chunk with one
// break another again: each pattern at every offset of a chunk and of its 8-byte groups,
// so that a break lands in a chunk's last byte and on each side of a vector's edge, a CR
// at a chunk's edge before its LF, breaks in one vector and in the next, and the break
// count just below and at each point where the path changes.
TEST(Scan, EchoOfDenseBreaksAtEveryOffset) {
  const std::string patterns[] = {
      "\n",
      "\r",
      "\n" + std::string(15, 'q') + "\n" + std::string(15, 'q') + "\n",
      "\n" + std::string(31, 'q') + "\r\n",
      std::string(16, '\n') + "z",
      "a\nb\nc\nd\ne\n",
      "a\nb\nc\nd\ne\nf\n",
      "a\rb\rc\rd\re\rf\r",
      "\r\r\r\r\r\r\r\r\n\r\r\r\r\r\r\r\r\r",
      "x\r\ny\r\nz\r\nw\r\nv\r\nu\r\nt\r\n",
      "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\nn\r\no\r\np\r\n",
      "[ 10%] step\r[ 20%] step\r[ 30%] step\r[ 40%] step\r[ 50%] step\r[60%] step\rdone\n",
      "\n\xF9\n\xF9\n\xF9\n\xF9\n\xF9\n\xF9\n\xF9\r\xF9",
      "ab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\nab\n",
  };
  for (const ScanForm& form : AllForms()) {
    for (const std::string& pattern : patterns) {
      for (std::size_t at = 0; at <= 72; ++at) {
        const std::string in = std::string(at, 'x') + pattern + std::string(140, 'y') + "\n";
        SCOPED_TRACE(std::string(form.Name) + " " + ::testing::PrintToString(pattern) + " at " +
                     std::to_string(at));
        ASSERT_TRUE(SameBytes(EchoInCalls(form, true, in, 1000), ModelEcho(in)));
        if (in.find('\r') == std::string::npos) {
          ASSERT_TRUE(SameBytes(EchoInCalls(form, false, in, 1000), ModelEcho(in)));
        }
      }
    }
  }
}

// Ranges of every length up to a few chunks, so that the last, short chunk takes every
// length, ending in an LF (whose next mark must wait for its line), a CR or a byte; with
// line ends on each side of the places where a 64-byte chunk's echo is cut into windows
// of 64 output slots (bytes 21 and 42 straddle them), and a chunk of line ends alone.
TEST(Scan, EchoAtEveryLengthAndWindowEdge) {
  std::string edges(192, 'k');
  for (std::size_t chunk = 0; chunk < edges.size(); chunk += 64) {
    for (std::size_t at : {20, 21, 22, 41, 42, 43, 63}) edges[chunk + at] = '\n';
    edges[chunk + 41] = '\r';
  }
  const std::string bodies[] = {edges, std::string(192, '\n'), std::string(192, 'z')};
  for (const ScanForm& form : AllForms()) {
    for (const std::string& body : bodies) {
      for (std::size_t size = 0; size <= body.size(); ++size) {
        for (const char last : {'\n', '\r', 'e'}) {
          std::string in = body.substr(0, size);
          if (!in.empty()) in.back() = last;
          SCOPED_TRACE(std::string(form.Name) + " " + ::testing::PrintToString(in));
          const std::string want = ModelEcho(in);
          ASSERT_TRUE(SameBytes(EchoInCalls(form, true, in, 1000), want));
          if (in.find('\r') == std::string::npos) {
            ASSERT_TRUE(SameBytes(EchoInCalls(form, false, in, 1000), want));
          }
        }
      }
    }
  }
}

// Ranges long enough to be judged for the echo's learnt way (two samples of 1 KiB, and
// the 128 bytes that its loops leave): lines of one length, so that the samples pass,
// whose line ends fall on every byte of a chunk (lengths 64, 65 and 114 drift across
// them), on one byte only (63), in one chunk of two (127 to 129) or further apart, and
// one line with no end. Into each a break of another kind: between the samples or after
// them, where the learnt way meets it, or in the first sample, which sends the range the
// way of fixed work; cut into pieces of just the length judged, or whole.
TEST(Scan, EchoOfLinesOfOneLength) {
  const std::size_t lengths[] = {63, 64, 65, 114, 127, 128, 129, 300, 100000};
  const std::string others[] = {"", "\n\n", "\r", "\r\r\n", std::string(70, '\n'), "\n\r\n"};
  for (const ScanForm& form : AllForms()) {
    for (const std::string ending : {"\n", "\r\n"}) {
      for (const std::size_t length : lengths) {
        std::string lines;
        const std::string line = std::string(std::min<std::size_t>(length, 6000), 'a') + ending;
        while (lines.size() < 6000) lines += line;
        lines.resize(6000);
        for (const std::string& other : others) {
          for (const std::size_t place : {500, 1500, 5000}) {
            std::string in = lines;
            in.insert(place, other);
            SCOPED_TRACE(std::string(form.Name) + " length " + std::to_string(length) + " " +
                         ::testing::PrintToString(ending) + " with " +
                         ::testing::PrintToString(other) + " at " + std::to_string(place));
            const std::string want = ModelEcho(in);
            for (const std::size_t cut : {2176, 100000}) {
              ASSERT_TRUE(SameBytes(EchoInCalls(form, true, in, cut), want));
              if (in.find('\r') == std::string::npos) {
                ASSERT_TRUE(SameBytes(EchoInCalls(form, false, in, cut), want));
              }
            }
          }
        }
      }
    }
    // One short of, at and one past the shortest range that is judged.
    for (std::size_t size = 2170; size <= 2182; ++size) {
      std::string in;
      while (in.size() < size) in += std::string(114, 'b') + "\n";
      in.resize(size);
      ASSERT_TRUE(SameBytes(EchoInCalls(form, false, in, size), ModelEcho(in))) << size;
    }
  }
}

TEST(Scan, ControlBytesAgreeWithTheModel) {
  for (const ScanForm& form : AllForms()) {
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
      // Mostly plain bytes, so that each control byte falls alone at every offset.
      std::string in = Random(random, random() % 300, "abcdefgh\n");
      for (int marks = random() % 4; marks > 0 && !in.empty(); --marks) {
        in[random() % in.size()] = "\r\r\x1a\n"[random() % 4];
      }
      const Scan::ControlBytes want = ModelControl(in);
      const Exact bytes(in);
      const Scan::ControlBytes got = form.FindControlBytes(bytes.begin(), in.size());
      const auto where = [&] { return std::string(form.Name) + " " + ::testing::PrintToString(in); };
      ASSERT_EQ(got.Size, want.Size) << where();
      ASSERT_EQ(got.HasCr, want.HasCr) << where();
      ASSERT_EQ(got.HasLoneCr, want.HasLoneCr) << where();
    }
  }
}

// The control bytes are looked for 128 bytes a step up to the first CR or mark, from
// there by a pass that also tells lone CRs, and after a lone CR for the mark alone:
// ranges one short of, at and one past each edge of those steps, with a CR LF, a lone
// CR, a mark, or a mark after a lone CR at every place, the rest LF lines, and the same
// after a lone CR or a CR LF near the start, so that each pass hands over at every place
// of its step and the next starts on each kind of chunk.
TEST(Scan, ControlBytesAtEveryPlaceOfAStep) {
  const std::string pieces[] = {"\r\n", "\r", "\x1a", "\rx\x1a", "\n\r"};
  for (const ScanForm& form : AllForms()) {
    for (const std::size_t size : {63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257, 320}) {
      for (const std::string first : {"", "\r", "\r\n"}) {
        std::string lines(size, 'a');
        for (std::size_t i = 9; i < size; i += 10) lines[i] = '\n';
        lines.replace(2, first.size(), first);
        for (const std::string& piece : pieces) {
          for (std::size_t at = first.empty() ? 0 : 4; at + piece.size() <= size; ++at) {
            std::string in = lines;
            in.replace(at, piece.size(), piece);
            const Scan::ControlBytes want = ModelControl(in);
            const Exact bytes(in);
            const Scan::ControlBytes got = form.FindControlBytes(bytes.begin(), in.size());
            const auto where = [&] { return std::string(form.Name) + " " + ::testing::PrintToString(in); };
            ASSERT_EQ(got.Size, want.Size) << where();
            ASSERT_EQ(got.HasCr, want.HasCr) << where();
            ASSERT_EQ(got.HasLoneCr, want.HasLoneCr) << where();
          }
        }
      }
    }
  }
}

TEST(Scan, CarriageReturnsDropInPlaceAndElsewhere) {
  for (const ScanForm& form : AllForms()) {
    std::mt19937 random(13);
    for (int round = 0; round < 3000; ++round) {
      const std::string in = Random(random, random() % 200, round % 2 ? "ab\r" : "abcdefg\r\n");
      std::string want = in;
      std::erase(want, '\r');
      const Exact bytes(in);
      unsigned char* end = form.DropCarriageReturns(bytes.begin(), bytes.end(), bytes.begin());
      ASSERT_EQ(std::string(bytes.begin(), end), want)
          << form.Name << " " << ::testing::PrintToString(in);
      const Exact apart(in);
      const Exact source(in);
      end = form.DropCarriageReturns(source.begin(), source.end(), apart.begin());
      ASSERT_EQ(std::string(apart.begin(), end), want) << form.Name;
    }
  }
}

// A CR at each place of ranges that end one short of, at and one past each step of the
// vector loops (32-byte chunks, then 16 bytes), alone or with one more a chunk later:
// chunks with a CR then stand next to chunks without. Every byte differs from its
// neighbours, so that a byte taken from a wrong place shows.
TEST(Scan, CarriageReturnsDropAtEveryOffsetOfAStep) {
  for (const ScanForm& form : AllForms()) {
    for (const std::size_t size : {15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 95, 96, 97, 128, 129}) {
      for (std::size_t at = 0; at < size; ++at) {
        for (const std::size_t later : {std::size_t{0}, std::size_t{32}}) {
          std::string in(size, ' ');
          for (std::size_t i = 0; i < size; ++i) in[i] = static_cast<char>('A' + i % 50);
          in[at] = '\r';
          if (later != 0 && at + later < size) in[at + later] = '\r';
          std::string want = in;
          std::erase(want, '\r');
          SCOPED_TRACE(std::string(form.Name) + " " + ::testing::PrintToString(in));
          const Exact bytes(in);
          unsigned char* end = form.DropCarriageReturns(bytes.begin(), bytes.end(), bytes.begin());
          ASSERT_EQ(std::string(bytes.begin(), end), want);
          const Exact apart(in);
          const Exact source(in);
          end = form.DropCarriageReturns(source.begin(), source.end(), apart.begin());
          ASSERT_EQ(std::string(apart.begin(), end), want);
        }
      }
    }
  }
}

TEST(Scan, FindLastByteAtEveryPosition) {
  for (const ScanForm& form : AllForms()) {
    for (std::size_t size = 0; size < 200; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::string s(size, 'a');
        if (at < size) s[at] = '\n';
        if (at > 3) s[at / 2] = '\n';  // an earlier one must not be taken for it
        const Exact bytes(s);
        const unsigned char* last = form.FindLastByte(bytes.begin(), bytes.end(), '\n');
        const std::ptrdiff_t want = at < size ? static_cast<std::ptrdiff_t>(at)
                                              : (at > 3 ? static_cast<std::ptrdiff_t>(at / 2) : -1);
        ASSERT_EQ(last == nullptr ? -1 : last - bytes.begin(), want)
            << form.Name << " " << size << " " << at;
      }
    }
  }
}

// Texts that share prefixes, stand inside each other, share their rare bytes, run longer
// than a vector or than the range; and ten texts, so that two share each of some buckets.
TEST(Scan, SearchForManyTextsAgreesWithTheModel) {
  struct Case {
    std::vector<std::string> Texts;
    std::string Hay;
  };
  const std::string filler(150, '.');
  const std::vector<Case> cases = {
      {{"error", "err", "errors"}, "an err here, an error there"},
      {{"warning", "warn", "war"}, "war and peace" + filler + "warnings"},
      {{"xyz", "xyq", "qyz"}, filler + "xyqyz" + filler},
      {{"abc", "bc", "c"}, "c" + filler + "abc"},
      {{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"},
       filler + "nine" + filler + "ten" + filler},
      {{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"},
       "one" + filler + "eight"},
      {{std::string(70, 'q') + "!", "qq"}, filler + std::string(71, 'q') + "!" + filler},
      {{std::string(200, 'z')}, std::string(199, 'z')},
      {{std::string(1, '\0'), std::string("a\0b", 3)}, std::string("xxa\0b", 5) + filler},
      {{"\xE4rger", "\xC4RGER"}, "\xC4rger \xE4RGER" + filler},
      // High bytes of every high nibble: UTF-8's continuation bytes alone (0x80 to 0x8F
      // only), and whole characters of three and four bytes.
      {{"\x81\x82\x83", "\x8F\x80\x8Fx"}, filler + "\x81\x82\x83 \x8F\x80\x8Fx" + filler},
      {{"\xE2\x80\xA6", "\xF0\x9F\x94\xA5"}, filler + "\xF0\x9F\x94\xA5 \xE2\x80\xA6" + filler},
      {{"Fatal Error"}, filler + "FATAL error" + filler},
      // A common word that shares a text's first three bytes, and texts 1 and 9, which
      // share a bucket, alike in their first four bytes and apart in the next ones.
      {{"denied"}, filler + "dependencies denie" + filler + "denied" + filler},
      {{"abcdefgh", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "abcdxfgh", "t10"},
       filler + "abcdefgX abcdxfgh" + filler + "abcdefgh abcdxfgX" + filler},
      // Eight spellings of one word, which /U makes one: every bucket at the same place.
      {{"error", "Error", "ERROR", "eRROR", "erRor", "errOr", "erroR", "ERRor"},
       filler + "found error; here" + filler},
      // Bytes that differ in the case bit alone but are no letters.
      {{"@bc[de"}, filler + "`bc{de " + filler + "@BC[DE" + filler},
  };
  for (const ScanForm& form : AllForms()) {
    for (const Case& c : cases) {
      for (bool fold : {false, true}) CheckSearch(form, c.Texts, fold, c.Hay);
    }
  }
}

// Every position of ranges of every size to a few vectors: the first and the last byte of
// a range, each 64-byte edge, the few positions the vector loops leave to the portable
// tail, and a text that would reach one byte past the end.
TEST(Scan, SearchFindsATextAtEveryPosition) {
  const std::vector<std::string> texts = {"e", "Er", "eRr", "error:", std::string(66, 'R') + "x"};
  for (const ScanForm& form : AllForms()) {
    for (const std::string& text : texts) {
      for (std::size_t size = text.size(); size < 200; size += (size < 140 ? 1 : 7)) {
        for (std::size_t at = 0; at + text.size() <= size + 1; ++at) {
          std::string hay(size, '-');
          hay.replace(at, text.size(), text);
          hay.resize(size);  // at the last place, the text runs one byte short
          CheckSearch(form, {"zz", text}, true, hay);
          CheckSearch(form, {text}, false, hay);
        }
      }
    }
  }
}

// The prefilter looks at each text where the byte ranks hold its bytes rarest: texts of
// a common letter with a rare one at their end, their start or their middle have their
// fingerprints there, and are found at every place of ranges around a vector step, at a
// range's start and at its end (or one byte past it), in a run of the common letter that
// nearly matches them everywhere; texts of one and two bytes too, under /U as well.
TEST(Scan, SearchFindsTextsWhoseRareBytesLieAnywhere) {
  const auto folded = [](unsigned char c) { return std::max(Scan::ByteRank(c), Scan::ByteRank(Scan::UpperChar(c))); };
  char rare = 'a', common = 'a';
  for (char c = 'a'; c <= 'z'; ++c) {
    if (folded(static_cast<unsigned char>(c)) < folded(static_cast<unsigned char>(rare))) rare = c;
    if (folded(static_cast<unsigned char>(c)) > folded(static_cast<unsigned char>(common))) common = c;
  }
  const std::string c3(3, common);
  const struct {
    std::string Text;
    std::uint32_t Offset;
  } texts[] = {{c3 + common + rare, 2}, {rare + c3 + common, 0}, {c3 + rare + c3, 1},
               {std::string(70, common) + rare, 68}, {std::string{common, rare}, 0},
               {std::string(1, rare), 0}};
  for (const auto& [text, offset] : texts) {
    for (const bool fold : {false, true}) {
      const Scan::TextSet set = MakeSet({text}, fold);
      ASSERT_EQ(set.Offset[1], offset) << text << (fold ? " /U" : "");
    }
  }
  for (const ScanForm& form : AllForms()) {
    for (const auto& [text, offset] : texts) {
      for (const std::size_t size : {1, 2, 5, 8, 63, 64, 65, 66, 67, 68, 129, 130, 131, 132, 140}) {
        for (std::size_t at = 0; at + text.size() <= size + 1; ++at) {
          std::string hay(size, common);
          hay.replace(at, text.size(), text);
          hay.resize(size);  // at the last place, the text runs one byte short
          CheckSearch(form, {text}, false, hay);
          CheckSearch(form, {"zz", text}, true, hay);
        }
      }
    }
  }
}

// The fingerprint at every offset that a text allows, the text at every place of ranges
// around a vector step: at the range's start, where no fingerprint before the offset may
// count, and at its end; a range that starts with the text's end, whose fingerprint
// stands there without its start, and one that ends with its start. With two more
// texts, one inside the first and a byte after its start: found after it, it starts later,
// and must be taken for the last match even where its fingerprint lies before the first
// one's.
TEST(Scan, SearchAgreesWhereverTheFingerprintLies) {
  const std::vector<std::string> texts = {"abcdefgh", "bcdefg", "hx"};
  for (const ScanForm& form : AllForms()) {
    for (std::uint32_t first = 0; first <= 5; ++first) {
      for (std::uint32_t second = 0; second <= 2; ++second) {
        const std::vector<std::uint32_t> offsets = {first, second, 0};
        for (const std::size_t size : {66, 67, 130}) {
          for (std::size_t at = 0; at + 8 <= size; ++at) {
            std::string hay(size, '-');
            hay.replace(at, 8, texts[0]);
            CheckSearchPlaced(form, texts, offsets, at % 2 == 1, hay);
            CheckSearchPlaced(form, {texts[0]}, offsets, false, hay);
          }
        }
        for (std::size_t cut = 1; cut < 8; ++cut) {
          const std::string filler(70, '-');
          CheckSearchPlaced(form, texts, offsets, false, texts[0].substr(cut) + filler);
          CheckSearchPlaced(form, texts, offsets, false, filler + texts[0].substr(0, cut));
          CheckSearchPlaced(form, texts, offsets, true, texts[0].substr(cut) + filler + texts[0]);
        }
      }
    }
  }
}

// The first bytes of the input decide where they disagree with the ranks: a text whose
// fingerprint by the ranks stands all over them moves to one of its next best places
// that they do not hold; one whose places they hold alike stays where the ranks put it,
// and so do all where those bytes hold none, or only past the sample. The search agrees
// with the model either way.
TEST(Scan, FingerprintsTunedToTheInput) {
  const std::vector<std::string> texts = {"denied", "target", "zz", "dependencies"};
  for (const bool fold : {false, true}) {
    SCOPED_TRACE(fold ? "/U" : "");
    const Scan::TextSet set = MakeSet(texts, fold);
    const auto window = [](const Scan::TextSet& s, int i) {
      return s.Needles[i].Text.substr(s.Offset[i], 3);
    };
    // A log whose every line holds the bytes where the ranks put the first text.
    std::string log;
    while (log.size() < 2 * Scan::TuningSample) {
      log += "Scanning dependencies of target " + texts[0].substr(set.Offset[1], 3) + "\n";
    }
    const auto tuned = [&](const std::string& sample) {
      const auto* begin = reinterpret_cast<const unsigned char*>(sample.data());
      return Scan::TunedTo(set, begin, begin + sample.size());
    };
    const Scan::TextSet onLog = tuned(log);
    EXPECT_EQ((fold ? Upper(log) : log).find(window(onLog, 1)), std::string::npos) << window(onLog, 1);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(onLog.Offset[i], set.Offset[i]) << texts[i - 1];
    const std::string later = std::string(Scan::TuningSample, '-') + log;
    for (const std::string& none : {std::string(), std::string("x\n"), later}) {
      EXPECT_EQ(tuned(none).Offset, set.Offset);
    }
    const std::string hay = log.substr(0, 300) + "access denied\n" + log.substr(0, 200) + "Denied";
    for (const ScanForm& form : AllForms()) CheckSearchWith(form, onLog, texts, fold, hay);
  }
}

// The vector loops take 64 positions a step with one test for all of them, and leave
// the rest to the portable tail: ranges of a few steps, one short of, at and one over
// each edge, with a text at every position and an earlier copy of it in the same step
// or one before, which must not be taken for the last.
TEST(Scan, SearchAtEveryOffsetOfAStep) {
  const std::vector<std::string> texts = {"e", "Er", "eRr", "error:"};
  for (const ScanForm& form : AllForms()) {
    for (const std::string& text : texts) {
      for (std::size_t edge : {2 + 64, 2 + 128, 2 + 128 + 64, 2 + 256, 2 + 256 + 64}) {
        for (std::size_t size = edge - 1; size <= edge + 1; ++size) {
          for (std::size_t at = 0; at + text.size() <= size; ++at) {
            std::string hay(size, '-');
            hay.replace(at, text.size(), text);
            CheckSearch(form, {text}, false, hay);
            const std::size_t earlier = at / 3;
            if (earlier + text.size() < at) {
              hay.replace(earlier, text.size(), text);
              CheckSearch(form, {"zz", text}, true, hay);
            }
          }
        }
      }
    }
  }
}

// Long texts on repetitive input, where comparing at every candidate would cost the
// text's length at every byte: the linear search that takes over must agree with the
// model. A text one byte off at its end, its start or its middle; the text itself at the
// start, the middle and the end of the range; ASCII case mixed under /U; texts of 64 and
// 65 bytes, on either side of the length where comparing within a budget begins.
TEST(Scan, LongTextsOnRepetitiveInputAgreeWithTheModel) {
  std::string ab;
  for (int i = 0; i < 100; ++i) ab += "ab";
  std::string offMiddle = ab;
  offMiddle[100] = 'b';
  const std::vector<std::string> texts = {ab + "b", "b" + ab, offMiddle, ab + "ab" + ab,
                                          ab.substr(0, 62) + "bb", ab.substr(0, 63) + "bb"};
  std::string hay;
  for (int i = 0; i < 20000; ++i) hay += "ab";
  std::string mixed = hay;
  for (std::size_t i = 0; i < mixed.size(); i += 3) mixed[i] = static_cast<char>(mixed[i] - 0x20);
  const std::vector<std::pair<std::string, std::size_t>> placed = {
      {hay, std::string::npos}, {mixed, std::string::npos}, {"b" + hay, 0}, {hay + "b", 0},
      {hay.substr(0, 20001) + "b" + hay.substr(20001), 0}};
  for (const ScanForm& form : AllForms()) {
    for (const auto& [input, unused] : placed) {
      for (const std::string& text : texts) {
        CheckSearch(form, {text}, false, input);
        CheckSearch(form, {text}, true, input);
        // At its start the fingerprint stands at every other place of the input.
        CheckSearchPlaced(form, {text}, {0}, false, input);
      }
      CheckSearch(form, {"zzz", texts[0], "abab", texts[1]}, true, input);
      CheckSearch(form, texts, false, input);
    }
    // A short text only before the long one's last match, which a linear search finds.
    CheckSearch(form, {"x", texts[0]}, false, "x" + hay + "b" + hay);
    CheckSearch(form, {texts[1], "x"}, true, "x" + hay + "b" + hay);
    for (std::size_t gap = 1; gap < 70; gap += 3) {  // the short one close before it
      const std::string near = hay.substr(0, 20000 + gap) + "x" + texts[0] + hay;
      CheckSearch(form, {"x", texts[0]}, false, near);
    }
  }
}

// Long texts from two letters, and input made of pieces of them: partial matches of
// every length, and texts whose borders nest, so that the linear search must follow
// its border table more than one step at a mismatch.
TEST(Scan, LongTextsAgreeWithTheModelOnPiecesOfThemselves) {
  std::mt19937 random(99);
  for (const ScanForm& form : AllForms()) {
    for (int round = 0; round < 12; ++round) {
      std::string text = Random(random, 65 + random() % 60, "ab");
      for (std::size_t i = 8; i < text.size(); ++i) {
        if (random() % 4 != 0) text[i] = text[i % (1 + random() % 7)];  // borders nest
      }
      std::string hay;
      while (hay.size() < 40000) {
        hay += text.substr(0, random() % (text.size() + 1)) + (random() % 2 ? "a" : "b");
      }
      if (round % 3 == 0) hay.insert(random() % hay.size(), text);
      CheckSearch(form, {text}, round % 2 == 1, hay);
      CheckSearch(form, {"aab", text, text.substr(0, 70)}, false, hay);
      // With the fingerprints at the texts' starts, which the pieces hold everywhere.
      CheckSearchPlaced(form, {text}, {0}, round % 2 == 1, hay);
      CheckSearchPlaced(form, {"aab", text, text.substr(0, 70)}, {0, 0, 0}, false, hay);
    }
  }
}

// Long texts on input where every place is a candidate, so that their comparisons use
// up the budget within a few hundred bytes: a match at every distance from where the
// search starts (the end for the last match, the start for which texts stand) around
// the place where the budget runs out and the linear search takes over; two long texts
// that share the budget, one found before that place and one after; and a short text
// right before or after a long one's last match, which must not be taken for the last
// once the long one is settled. The texts are a run of the letter that the ranks hold
// rarer, so that their fingerprints lie in the run, where the input stands.
TEST(Scan, LongTextsAtEveryDistanceAcrossTheBudget) {
  const char rare = RarerLetter('a', 'b');
  const char common = rare == 'a' ? 'b' : 'a';
  const auto run = [rare](std::size_t n, char last) {
    std::string s(n, rare);
    s.back() = last;
    return s;
  };
  const std::string filler(1200, rare);
  for (const std::size_t length : {std::size_t{65}, std::size_t{101}, std::size_t{300}}) {
    const std::string text = run(length, common);
    const std::string other = run(length + 20, 'c');
    for (const bool fold : {false, true}) {
      const Scan::TextSet set = MakeSet({text, other}, fold);
      ASSERT_EQ(set.Offset[1], 0u);
      ASSERT_EQ(set.Offset[2], 0u);
    }
    // Where every place costs a comparison of the one text, or of both.
    const std::size_t alone = Scan::Budget::Allowance / (length - 1);
    const std::size_t shared = Scan::Budget::Allowance / (2 * length + 19);
    std::vector<std::size_t> distances = {0, 1, 2, 63, 64, 400};
    // Places whose first bytes rule a text out cost nothing: the budget runs out a little
    // further on than the bare arithmetic says.
    for (std::size_t d = 0; d < 32; ++d) distances.insert(distances.end(), {alone + d - 8, shared + d - 8});
    for (const ScanForm& form : AllForms()) {
      for (const std::size_t d : distances) {
        std::string fromEnd = filler;
        fromEnd.replace(fromEnd.size() - d - length, length, text);
        std::string fromStart = filler;
        fromStart.replace(d, length, text);
        for (const std::string& hay : {fromEnd, fromStart}) {
          CheckSearch(form, {text}, false, hay);
          CheckSearch(form, {"zz", text, other}, true, hay);
          // Fingerprints inside the run, past the texts' starts: the budget runs out at
          // the same places, and the linear search must still begin at a text's start.
          CheckSearchPlaced(form, {text, other}, {5, 5}, false, hay);
        }
        std::string both = fromEnd;
        both.replace(d / 2, other.size(), other);
        CheckSearch(form, {other, text}, false, both);
        both = fromStart;
        both.replace(both.size() - other.size() - d / 2, other.size(), other);
        CheckSearch(form, {text, other}, true, both);
        // A short text right before and one right after the long one's last match.
        const std::size_t at = filler.size() - d - length;
        std::string near = fromEnd;
        near[at - 1 - d % 3] = 'x';
        if (d % 3 < d) near[at + length + d % 3] = 'y';
        CheckSearch(form, {"x", text, "y"}, false, near);
      }
    }
  }
}

// What keeps a search linear: the comparisons of a long text cost no more than the bytes
// the search has scanned and the allowance; a text that would cost more is settled by
// the linear search and compared no more. Every place of the range is a candidate here.
TEST(Scan, ALongTextIsComparedOnlyWithinItsBudget) {
  const std::string hay(3000, 'a');
  const auto* const begin = reinterpret_cast<const unsigned char*>(hay.data());
  const unsigned char* const end = begin + hay.size();
  for (const std::size_t length : {std::size_t{65}, std::size_t{101}, std::size_t{300}}) {
    SCOPED_TRACE(length);
    std::string text(length, 'a');
    text.back() = 'b';
    const Scan::TextSet set = MakeSet({"zz", text}, false);
    const unsigned wanted = 1u << 2;
    // Its start, for a fingerprint at `at`, lies inside the range and leaves room for it.
    const std::size_t offset = set.Offset[2];
    const auto fits = [&](const unsigned char* at) {
      return static_cast<std::size_t>(at - begin) >= offset &&
             static_cast<std::size_t>(end - (at - offset)) >= length;
    };
    Scan::LastMatchSearch backwards(set, wanted, begin, end);
    std::size_t compared = 0;
    for (const unsigned char* at = end; at > begin && !backwards.Over(at - 1);) {
      --at;
      backwards.Confirm(wanted, at);
      ASSERT_EQ(backwards.Last, nullptr);
      // Still wanted after this place: it was compared here, if the text fits.
      if ((backwards.Wanted & wanted) != 0 && fits(at)) compared += length;
      ASSERT_LE(compared, static_cast<std::size_t>(end - at) + Scan::Budget::Allowance);
    }
    EXPECT_EQ(backwards.Wanted, 0u);
    EXPECT_EQ(backwards.Last, nullptr);
    Scan::TextsInSearch forwards(set, wanted, begin, end);
    compared = 0;
    for (const unsigned char* at = begin; at < end && forwards.Open != 0; ++at) {
      forwards.Confirm(wanted, at);
      if ((forwards.Open & wanted) != 0 && fits(at)) compared += length;
      ASSERT_LE(compared, static_cast<std::size_t>(at - begin) + Scan::Budget::Allowance);
    }
    EXPECT_EQ(forwards.Open, 0u);
    EXPECT_EQ(forwards.Found, 0u);
  }
}

// The last place where a text starts once the CRs after it are dropped.
long ModelLastStartPastCrs(const std::vector<std::string>& texts, bool fold, const std::string& hay) {
  for (std::size_t at = hay.size(); at-- > 0;) {
    if (hay[at] == '\r') continue;
    std::string rest = hay.substr(at);
    std::erase(rest, '\r');
    if (fold) rest = Upper(rest);
    for (const std::string& text : texts) {
      if (rest.starts_with(fold ? Upper(text) : text)) return static_cast<long>(at);
    }
  }
  return -1;
}

// The prefilter that sees past CRs passes every place where a text starts once they are
// dropped, and every form finds the same last candidate as the portable one, at every
// range length around the vector step.
TEST(Scan, CandidatesSeePastCrs) {
  // Fingerprint bytes that differ from each other and from the texts' first bytes.
  const std::vector<std::string> texts = {"zab", "ab", "bzaa", "zabzab", "ab-za"};
  const ScanForm plain = AllForms().front();
  for (const ScanForm& form : AllForms()) {
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
      const std::string hay = Random(random, random() % 200, "zab\r\r-ZA");
      const bool fold = round % 2 == 1;
      // The fingerprints where the ranks put them, or anywhere, lone CRs between their
      // bytes.
      std::array<std::uint32_t, Scan::MaxTexts + 1> offsets{};
      for (std::uint32_t& offset : offsets) offset = random() % 4;
      const Scan::TextSet placed = round % 3 == 0 ? MakeSet(texts, fold)
                                                  : Scan::PlaceFingerprints(MakeSet(texts, fold), offsets);
      const Scan::TextSet set = Scan::CrTolerant(placed);
      const Exact bytes(hay);
      SCOPED_TRACE(std::string(form.Name) + (fold ? " /U " : " ") + ::testing::PrintToString(hay));
      const unsigned char* got = form.LastCandidate(set, set.Searchable, bytes.begin(), bytes.end());
      const unsigned char* want = plain.LastCandidate(set, set.Searchable, bytes.begin(), bytes.end());
      ASSERT_EQ(got, want);
      ASSERT_GE(got == nullptr ? -1 : got - bytes.begin(), ModelLastStartPastCrs(texts, fold, hay));
      // Each text alone, which the others' candidates cannot stand in for.
      for (std::size_t i = 0; i < texts.size(); ++i) {
        got = form.LastCandidate(set, 2u << i, bytes.begin(), bytes.end());
        ASSERT_GE(got == nullptr ? -1 : got - bytes.begin(), ModelLastStartPastCrs({texts[i]}, fold, hay)) << texts[i];
      }
    }
  }
}

TEST(Scan, SearchAgreesWithTheModelOnNearMisses) {
  for (const ScanForm& form : AllForms()) {
    std::mt19937 random(12345);
    // A small alphabet makes partial matches and shared bytes common.
    const std::string alphabet("abAB\xe4\xc4\0 r", 9);
    for (int round = 0; round < 1500; ++round) {
      const std::string hay = Random(random, random() % 400, alphabet);
      std::vector<std::string> texts(1 + random() % 10);
      for (std::string& t : texts) t = Random(random, 1 + random() % 5, alphabet);
      CheckSearch(form, texts, round % 2 == 1, hay);
      // And with the fingerprints anywhere in their texts.
      std::vector<std::uint32_t> offsets(texts.size());
      for (std::uint32_t& offset : offsets) offset = random() % 3;
      CheckSearchPlaced(form, texts, offsets, round % 2 == 0, hay);
    }
  }
}

}  // namespace
