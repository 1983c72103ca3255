// Each scan in-process, over one 256 KiB block of each kind of log, for every form of the
// scans that this build holds and this processor runs. The block stays in the L2 cache,
// so the figures show the scans alone, without the kernel's copy, and they hold from one
// processor to another as multiples of a memcpy of the same block.
//
//   scans [Google Benchmark options]     e.g. --benchmark_filter=Echo
//                                         --benchmark_repetitions=5 (the table takes medians)
//
// After Google Benchmark's own lines comes a table of GB/s and multiples of memcpy.
#include <benchmark/benchmark.h>

#include <array>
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

struct Input {
  const char* Name;
  std::string Block;  // as it is read
  std::string Lines;  // as the search sees it: every CR dropped
  bool HasCr;
};

// A block of whole lines, but cut at the block size, as a block of a long log would be;
// never between a CR and its LF, which no caller of the echo does.
Input MakeInput(const char* name, Logs::Kind kind, std::string_view end) {
  Logs::State = 0x9E3779B97F4A7C15ull;
  std::string block = Logs::MakeLog(BlockSize, kind, end);
  block.resize(BlockSize);
  if (block.back() == '\r') block.back() = 'x';
  std::string lines = block;
  std::erase(lines, '\r');
  const bool hasCr = lines.size() != block.size();
  return {name, std::move(block), std::move(lines), hasCr};
}

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  inputs.push_back(MakeInput("rare log", Logs::Kind::Rare, "\n"));
  inputs.push_back(MakeInput("no findings", Logs::Kind::None, "\n"));
  inputs.push_back(MakeInput("progress lines", Logs::Kind::Progress, "\n"));
  inputs.push_back(MakeInput("two-byte lines", Logs::Kind::Two, "\n"));
  inputs.push_back(MakeInput("empty lines", Logs::Kind::Empty, "\n"));
  inputs.push_back(MakeInput("CR LF log", Logs::Kind::Rare, "\r\n"));
  return inputs;
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

Scan::TextSet MakeSet(const std::vector<std::string_view>& texts) {
  std::array<std::string_view, Scan::MaxTexts + 1> views{};
  for (std::size_t i = 0; i < texts.size(); ++i) views[i + 1] = texts[i];
  return Scan::MakeTextSet(views, false);
}

const Scan::TextSet Three = MakeSet({"error", "warning", "fatal"});
const Scan::TextSet Ten = MakeSet({"error", "warning", "fatal", "panic", "abort", "segfault",
                                   "denied", "timeout", "refused", "killed"});
// Under /Q a block with lone CRs is searched as it stands, with this prefilter.
const Scan::TextSet ThreePastCrs = Scan::CrTolerant(Three);

// Room for the echo of a block, and for every other scan's output.
std::vector<unsigned char> Out(Scan::MaxOutput(BlockSize));

// One scan over one input, as the program makes that call.
using ScanBody = void (*)(const ScanForm&, const Input&);

struct ScanCase {
  const char* Name;
  ScanBody Body;
  bool NeedsNoCr;  // the echo without CRs takes only input that has none
};

void ControlBytes(const ScanForm& form, const Input& in) {
  benchmark::DoNotOptimize(form.FindControlBytes(Bytes(in.Block), in.Block.size()));
}

void EchoLines(const ScanForm& form, const Input& in) {
  bool open = false;
  benchmark::DoNotOptimize(
      form.EchoLines(Bytes(in.Block), Bytes(in.Block) + in.Block.size(), Out.data(), open));
}

void EchoLinesWithCr(const ScanForm& form, const Input& in) {
  bool open = false;
  benchmark::DoNotOptimize(form.EchoLinesWithCr(
      Bytes(in.Block), Bytes(in.Block) + in.Block.size(), Out.data(), open));
}

void DropCrs(const ScanForm& form, const Input& in) {
  benchmark::DoNotOptimize(
      form.DropCarriageReturns(Bytes(in.Block), Bytes(in.Block) + in.Block.size(), Out.data()));
}

void LastMatch3(const ScanForm& form, const Input& in) {
  benchmark::DoNotOptimize(
      form.LastMatch(Three, Three.Searchable, Bytes(in.Lines), Bytes(in.Lines) + in.Lines.size()));
}

void LastMatch10(const ScanForm& form, const Input& in) {
  benchmark::DoNotOptimize(
      form.LastMatch(Ten, Ten.Searchable, Bytes(in.Lines), Bytes(in.Lines) + in.Lines.size()));
}

// The search for candidates runs on the block as read, CRs and all.
void LastCandidate3(const ScanForm& form, const Input& in) {
  benchmark::DoNotOptimize(form.LastCandidate(ThreePastCrs, ThreePastCrs.Searchable,
                                              Bytes(in.Block), Bytes(in.Block) + in.Block.size()));
}

const ScanCase Cases[] = {
    {"FindControlBytes", ControlBytes, false},
    {"EchoLines", EchoLines, true},
    {"EchoLinesWithCr", EchoLinesWithCr, false},
    {"DropCarriageReturns", DropCrs, false},
    {"LastMatch, three texts", LastMatch3, false},
    {"LastMatch, ten texts", LastMatch10, false},
    {"LastCandidate past CRs, three texts", LastCandidate3, false},
};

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
        Seconds[run.run_name.str()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Name(const std::string& scan, const std::string& form, const std::string& input) {
  return scan + "/" + form + "/" + input;
}

void PrintTable(const Collector& results, const std::vector<Input>& inputs) {
  std::printf("\nOne %zu KiB block in the cache; each cell: multiple of memcpy (GB/s)\n\n",
              BlockSize / 1024);
  std::printf("| scan | form |");
  for (const Input& in : inputs) std::printf(" %s |", in.Name);
  std::printf("\n| --- | --- |");
  for (std::size_t i = 0; i < inputs.size(); ++i) std::printf(" ---: |");
  std::printf("\n");
  const auto seconds = [&](const std::string& name) {
    const auto found = results.Seconds.find(name);
    return found == results.Seconds.end() ? 0.0 : found->second;
  };
  const auto gbs = [](double s) { return static_cast<double>(BlockSize) / s / 1e9; };
  std::printf("| memcpy | |");
  for (const Input& in : inputs) std::printf(" 1 (%.1f) |", gbs(seconds(Name("memcpy", "", in.Name))));
  std::printf("\n");
  for (const ScanCase& scan : Cases) {
    for (const ScanForm& form : AllForms()) {
      std::printf("| %s | %s |", scan.Name, form.Name);
      for (const Input& in : inputs) {
        const double s = seconds(Name(scan.Name, form.Name, in.Name));
        const double copy = seconds(Name("memcpy", "", in.Name));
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
  const std::vector<Input> inputs = Inputs();
  for (const Input& in : inputs) {
    benchmark::RegisterBenchmark(Name("memcpy", "", in.Name).c_str(), [&in](benchmark::State& state) {
      for (auto _ : state) {
        std::memcpy(Out.data(), in.Block.data(), in.Block.size());
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.Block.size()));
    });
    for (const ScanCase& scan : Cases) {
      if (scan.NeedsNoCr && in.HasCr) continue;
      for (const ScanForm& form : AllForms()) {
        benchmark::RegisterBenchmark(Name(scan.Name, form.Name, in.Name).c_str(),
                                     [&in, &scan, form](benchmark::State& state) {
                                       for (auto _ : state) scan.Body(form, in);
                                       state.SetBytesProcessed(static_cast<std::int64_t>(
                                           state.iterations() * in.Block.size()));
                                     });
      }
    }
  }
  Collector results;
  benchmark::RunSpecifiedBenchmarks(&results);
  benchmark::Shutdown();
  PrintTable(results, inputs);
  return 0;
}
