// Each scan in-process, on 256 KiB blocks of each kind of log, for every form of the
// scans that this build holds and this processor runs, timed three ways:
// - one block over and over: it stays in the L2 cache, so the figures show the scans
//   alone, without the kernel's copy; but the branch predictor learns the block;
// - a fresh block each call, in turn from 64 MiB of the same kind, which no predictor
//   learns, so that the branches on the bytes cost what they cost on a real log: read
//   where they lie, from memory, as memcpy, the baseline, reads them too;
// - the same fresh blocks, each copied first into one buffer as read() leaves a block,
//   and only the scan of the buffer timed: the cache as in the program, where memory
//   would set the pace of the way before.
// Each holds from one processor to another as a multiple of a memcpy of the same blocks.
//
//   scans [Google Benchmark options]     e.g. --benchmark_filter=Echo, =-fresh (one block)
//                                         --benchmark_repetitions=5 (the tables take medians)
//
// After Google Benchmark's own lines comes a table of GB/s and multiples of memcpy for
// each way.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "logs.h"
#include "scan_forms.h"

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
// More than the caches hold, in more blocks than the branch predictor can learn.
constexpr std::size_t FreshSize = 64 * 1024 * 1024;

Scan::TextSet MakeSet(const std::vector<std::string_view>& texts) {
  std::array<std::string_view, Scan::MaxTexts + 1> views{};
  for (std::size_t i = 0; i < texts.size(); ++i) views[i + 1] = texts[i];
  return Scan::MakeTextSet(views, false);
}

const Scan::TextSet Three = MakeSet({"error", "warning", "fatal"});
const Scan::TextSet Ten = MakeSet({"error", "warning", "fatal", "panic", "abort", "segfault",
                                   "denied", "timeout", "refused", "killed"});

// The texts as the program searches a kind of input: tuned to its first block.
struct Sets {
  Scan::TextSet Three, Ten, ThreePastCrs;
};

Sets TunedTo(const std::string& block) {
  const auto* begin = reinterpret_cast<const unsigned char*>(block.data());
  const unsigned char* const end = begin + block.size();
  Sets sets{Scan::TunedTo(Three, begin, end), Scan::TunedTo(Ten, begin, end), {}};
  // Under /Q a block with lone CRs is searched as it stands, with this prefilter.
  sets.ThreePastCrs = Scan::CrTolerant(sets.Three);
  return sets;
}

struct Input {
  const char* Name;
  std::vector<std::string> Blocks;  // as they are read
  std::vector<std::string> Lines;   // as the search sees them: every CR dropped
  bool HasCr;
  Sets Texts;
};

// The blocks that a log of about `size` bytes makes, each of whole lines but cut at the
// block size, as the blocks of a long log would be; never between a CR and its LF, which
// no caller of the echo does. The first block is the same whatever the size.
Input MakeInput(const char* name, Logs::Kind kind, std::string_view end, std::size_t size) {
  Logs::State = 0x9E3779B97F4A7C15ull;
  const std::string log = Logs::MakeLog(size, kind, end);
  Input in{name, {}, {}, false, {}};
  for (std::size_t at = 0; log.size() - at >= BlockSize; at += BlockSize) {
    std::string block = log.substr(at, BlockSize);
    if (block.back() == '\r') block.back() = 'x';
    std::string lines = block;
    std::erase(lines, '\r');
    in.HasCr = in.HasCr || lines.size() != block.size();
    in.Blocks.push_back(std::move(block));
    in.Lines.push_back(std::move(lines));
  }
  // Without CRs the lines are the blocks, which need not be held twice.
  if (!in.HasCr) in.Lines.clear();
  in.Texts = TunedTo(in.Blocks.front());
  return in;
}

std::vector<Input> Inputs(std::size_t size) {
  std::vector<Input> inputs;
  inputs.push_back(MakeInput("rare log", Logs::Kind::Rare, "\n", size));
  inputs.push_back(MakeInput("no findings", Logs::Kind::None, "\n", size));
  inputs.push_back(MakeInput("progress lines", Logs::Kind::Progress, "\n", size));
  inputs.push_back(MakeInput("two-byte lines", Logs::Kind::Two, "\n", size));
  inputs.push_back(MakeInput("empty lines", Logs::Kind::Empty, "\n", size));
  inputs.push_back(MakeInput("one long line", Logs::Kind::Same, "\n", size));
  inputs.push_back(MakeInput("CR LF log", Logs::Kind::Rare, "\r\n", size));
  return inputs;
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Room for the echo of a block, and for every other scan's output.
std::vector<unsigned char> Out(Scan::MaxOutput(BlockSize));
// Where fresh blocks are copied to be scanned in the cache.
std::string In(BlockSize, '\0');

// One scan over one block, as the program makes that call, with the texts of its kind.
using ScanBody = void (*)(const ScanForm&, const Sets&, std::string_view);

struct ScanCase {
  const char* Name;
  ScanBody Body;
  bool NeedsNoCr;  // the echo without CRs takes only input that has none
  bool OnLines;    // the search takes the block with its CRs dropped
};

void ControlBytes(const ScanForm& form, const Sets&, std::string_view block) {
  benchmark::DoNotOptimize(form.FindControlBytes(Bytes(block), block.size()));
}

void EchoLines(const ScanForm& form, const Sets&, std::string_view block) {
  bool open = false;
  benchmark::DoNotOptimize(
      form.EchoLines(Bytes(block), Bytes(block) + block.size(), Out.data(), open));
}

void EchoLinesWithCr(const ScanForm& form, const Sets&, std::string_view block) {
  bool open = false;
  benchmark::DoNotOptimize(
      form.EchoLinesWithCr(Bytes(block), Bytes(block) + block.size(), Out.data(), open));
}

void DropCrs(const ScanForm& form, const Sets&, std::string_view block) {
  benchmark::DoNotOptimize(
      form.DropCarriageReturns(Bytes(block), Bytes(block) + block.size(), Out.data()));
}

void LastMatch3(const ScanForm& form, const Sets& sets, std::string_view lines) {
  benchmark::DoNotOptimize(form.LastMatch(sets.Three, sets.Three.Searchable, Bytes(lines),
                                          Bytes(lines) + lines.size()));
}

void LastMatch10(const ScanForm& form, const Sets& sets, std::string_view lines) {
  benchmark::DoNotOptimize(
      form.LastMatch(sets.Ten, sets.Ten.Searchable, Bytes(lines), Bytes(lines) + lines.size()));
}

// The ten texts with their fingerprints where the byte ranks put them, not tuned to the
// input: what the tuning is worth ("den" of "denied" stands in every "dependencies").
void LastMatch10Ranked(const ScanForm& form, const Sets&, std::string_view lines) {
  benchmark::DoNotOptimize(
      form.LastMatch(Ten, Ten.Searchable, Bytes(lines), Bytes(lines) + lines.size()));
}

// The search for candidates runs on the block as read, CRs and all.
void LastCandidate3(const ScanForm& form, const Sets& sets, std::string_view block) {
  benchmark::DoNotOptimize(form.LastCandidate(sets.ThreePastCrs, sets.ThreePastCrs.Searchable,
                                              Bytes(block), Bytes(block) + block.size()));
}

const ScanCase Cases[] = {
    {"FindControlBytes", ControlBytes, false, false},
    {"EchoLines", EchoLines, true, false},
    {"EchoLinesWithCr", EchoLinesWithCr, false, false},
    {"DropCarriageReturns", DropCrs, false, false},
    {"LastMatch, three texts", LastMatch3, false, true},
    {"LastMatch, ten texts", LastMatch10, false, true},
    {"LastMatch, ten texts as ranked", LastMatch10Ranked, false, true},
    {"LastCandidate past CRs, three texts", LastCandidate3, false, false},
};

// A way of timing the scans: its blocks of each kind, whether each is copied into `In`
// before it is scanned, the end of its benchmarks' names and what its table says of it.
struct Way {
  const std::vector<Input>& Inputs;
  bool CopiedIn;
  const char* Suffix;
  std::string Title;
};

std::string Name(const std::string& scan, const std::string& form, const std::string& input,
                 const Way& way) {
  return scan + "/" + form + "/" + input + way.Suffix;
}

// Runs `body` on the blocks in turn, a block a call, so that the time of a call is the
// same whether there is one block or many.
template <class Body>
void Time(benchmark::State& state, const std::vector<std::string>& blocks, Body body) {
  std::size_t i = 0;
  for (auto _ : state) {
    body(std::string_view(blocks[i]));
    i = i + 1 == blocks.size() ? 0 : i + 1;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BlockSize));
}

// The same with each block copied into `In` first and the scan of `In` timed alone (the
// benchmark's time is then the manual one).
template <class Body>
void TimeCopiedIn(benchmark::State& state, const std::vector<std::string>& blocks, Body body) {
  using Clock = std::chrono::steady_clock;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& block = blocks[i];
    std::memcpy(In.data(), block.data(), block.size());
    benchmark::ClobberMemory();
    const Clock::time_point start = Clock::now();
    body(std::string_view(In.data(), block.size()));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    i = i + 1 == blocks.size() ? 0 : i + 1;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BlockSize));
}

template <class Body>
void Add(const std::string& name, const Way& way, const std::vector<std::string>& blocks,
         Body body) {
  benchmark::internal::Benchmark* bench =
      benchmark::RegisterBenchmark(name.c_str(), [&way, &blocks, body](benchmark::State& state) {
        if (way.CopiedIn) {
          TimeCopiedIn(state, blocks, body);
        } else {
          Time(state, blocks, body);
        }
      });
  if (way.CopiedIn) bench->UseManualTime();
}

void Register(const Way& way) {
  for (const Input& in : way.Inputs) {
    Add(Name("memcpy", "", in.Name, way), way, in.Blocks, [](std::string_view block) {
      std::memcpy(Out.data(), block.data(), block.size());
      benchmark::ClobberMemory();
    });
    for (const ScanCase& scan : Cases) {
      if (scan.NeedsNoCr && in.HasCr) continue;
      const std::vector<std::string>& blocks = scan.OnLines && in.HasCr ? in.Lines : in.Blocks;
      for (const ScanForm& form : AllForms()) {
        Add(Name(scan.Name, form.Name, in.Name, way), way, blocks,
            [&scan, &in, form](std::string_view block) { scan.Body(form, in.Texts, block); });
      }
    }
  }
}

// Seconds a block, by benchmark name, as the runs report them.
class Collector : public benchmark::ConsoleReporter {
 public:
  using Run = benchmark::BenchmarkReporter::Run;
  std::map<std::string, double> Seconds;
  // With --benchmark_repetitions the median stands for the run; it comes after them.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type == Run::RT_Iteration || median) && run.iterations > 0) {
        // By the name as registered: a manual time adds to the full name.
        Seconds[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The table of one way, where its memcpy ran: a ratio needs it.
void PrintTable(const Collector& results, const Way& way) {
  const auto seconds = [&](const std::string& name) {
    const auto found = results.Seconds.find(name);
    return found == results.Seconds.end() ? 0.0 : found->second;
  };
  bool copied = false;
  for (const Input& in : way.Inputs) {
    copied = copied || seconds(Name("memcpy", "", in.Name, way)) != 0;
  }
  if (!copied) return;
  std::printf("\n%s; each cell: multiple of memcpy of the same blocks (GB/s)\n\n",
              way.Title.c_str());
  std::printf("| scan | form |");
  for (const Input& in : way.Inputs) std::printf(" %s |", in.Name);
  std::printf("\n| --- | --- |");
  for (std::size_t i = 0; i < way.Inputs.size(); ++i) std::printf(" ---: |");
  std::printf("\n");
  const auto gbs = [](double s) { return static_cast<double>(BlockSize) / s / 1e9; };
  std::printf("| memcpy | |");
  for (const Input& in : way.Inputs) {
    const double copy = seconds(Name("memcpy", "", in.Name, way));
    if (copy == 0) {
      std::printf(" - |");
    } else {
      std::printf(" 1 (%.1f) |", gbs(copy));
    }
  }
  std::printf("\n");
  for (const ScanCase& scan : Cases) {
    for (const ScanForm& form : AllForms()) {
      std::printf("| %s | %s |", scan.Name, form.Name);
      for (const Input& in : way.Inputs) {
        const double s = seconds(Name(scan.Name, form.Name, in.Name, way));
        const double copy = seconds(Name("memcpy", "", in.Name, way));
        if (s == 0 || copy == 0) {
          std::printf(" - |");
        } else {
          std::printf(" %.2f (%.1f) |", s / copy, gbs(s));
        }
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // bench/run.sh prints from the first table's title, which begins with "One ", on.
  const std::string block = std::to_string(BlockSize >> 10) + " KiB block";
  const std::string fresh = "A fresh " + block + " each call, in turn from " +
                            std::to_string(FreshSize >> 20) + " MiB of each kind";
  const std::vector<Input> one = Inputs(BlockSize), many = Inputs(FreshSize);
  const Way ways[] = {
      {one, false, "", "One " + block + " in the cache, over and over"},
      {many, false, "/fresh", fresh + ", read where it lies in memory"},
      {many, true, "/fresh in cache",
       fresh + ", copied first into one buffer, as read() leaves it, and its scan timed alone"},
  };
  for (const Way& way : ways) Register(way);
  Collector results;
  benchmark::RunSpecifiedBenchmarks(&results);
  benchmark::Shutdown();
  for (const Way& way : ways) PrintTable(results, way);
  return 0;
}
