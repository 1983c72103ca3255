// The filter program: start-up and the usage screen, the run settings, the line loop
// with echo, matching and trace, the report and the exit status.
//
// Two loops share the block reader. The trace loop (/V) holds each line whole, because
// its trace lines repeat it, and echoes its bytes as they come, so that a prompt shows
// before its line ends. The streaming loop holds no line: it echoes each block as it
// comes and searches the block as a whole, which is what makes it fast.
#include "tarnquell.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "blockmatch.h"
#include "cmdlin.h"
#include "heldline.h"
#include "linereader.h"
#include "output.h"
#include "platform.h"
#include "scan/scan.h"

namespace Tarnquell {

namespace {

constexpr int MaxSearchTexts = Scan::MaxTexts;
constexpr std::size_t MinEchoPiece = 4096;

struct Settings {
  std::array<std::string, MaxSearchTexts + 1> SearchTexts;  // 1-based; [0] stays empty
  int TextCount = 0;
  bool Quiet = false;
  bool Report = false;
  bool Uppercase = false;
  bool Invert = false;
  bool Verbose = false;
};

Settings RunSettings;
// The trace loop's current line, whose bytes HeldLine holds:
bool LineEchoed = false;  // its mark is written
unsigned LineTexts = 0;   // the texts found in it so far
int FoundIndex = 0;
Scan::TextSet Texts;  // the search texts as the streaming loop searches them
Scan::TextSet TolerantTexts;  // the same, with the prefilter that sees past lone CRs
std::string CleanLine;  // a line of a block with lone CRs, copied without them

const char* const UsageScreen[] = {
    "Usage: Tarnquell <search text> [other search texts] [/switches]",
    "Returns errorlevel > 0 if search text(s) found in STDIN",
    "   (errorlevel corresponds to position of text in list of arguments)",
    "Returns errorlevel = 0 if there are no matches",
    "/Q Quiet - does not echo input to output",
    "/U Uppercase - case-insensitive comparison",
    "/R Report - displays if search string was found",
    "/N iNverts return value: returns errorlevel 1 for \"Not Found\", 0 for \"Any Found\"",
    " 1 to 10 search texts can be used. Use quotes if texts have embedded spaces. ",
    " Errorlevel of highest parameter found is returned",
};

void WriteLine(std::string_view text) {
  Output::Write(text);
  Output::EndLine();
}

void WriteUsage() {
  for (const char* line : UsageScreen) WriteLine(line);
}

void TakeSettings(const CmdLin::ParamList& params, int count) {
  for (int i = 1; i <= count; ++i) RunSettings.SearchTexts[i] = CmdLin::TextParamStr(params, i);
  RunSettings.TextCount = count;
  RunSettings.Quiet = CmdLin::SwitchPresent(params, 'Q');
  RunSettings.Report = CmdLin::SwitchPresent(params, 'R');
  RunSettings.Uppercase = CmdLin::SwitchPresent(params, 'U');
  RunSettings.Invert = CmdLin::SwitchPresent(params, 'N');
  RunSettings.Verbose = CmdLin::SwitchPresent(params, 'V');
  FoundIndex = 0;
}

void PrepareTexts() {
  if (RunSettings.Verbose) WriteLine("Tarnquell " TARNQUELL_VERSION " starting: searching for...");
  for (int i = 1; i <= RunSettings.TextCount; ++i) {
    std::string& text = RunSettings.SearchTexts[i];
    if (RunSettings.Uppercase) Scan::UpperCase(text);
    if (RunSettings.Verbose) WriteLine("--> \"" + text + "\"");
  }
}

// Under /U the stored texts are upper-cased already and the needles fold the block's
// bytes as they compare, so the input is never copied to be upper-cased. A text that
// holds CR, LF or 0x1A can never stand in a line, so it is not searched for.
void PrepareNeedles() {
  std::array<std::string_view, MaxSearchTexts + 1> searched{};
  for (int i = 1; i <= RunSettings.TextCount; ++i) {
    const std::string& text = RunSettings.SearchTexts[i];
    if (text.find_first_of("\r\n\x1a") == std::string::npos) searched[i] = text;
  }
  Texts = Scan::MakeTextSet(searched, RunSettings.Uppercase);
  TolerantTexts = Scan::CrTolerant(Texts);
}

// Once, on the first block: the prefilter's fingerprints go where the texts are rare in
// this input (Scan::TunedTo).
void TuneNeedles(const LineReader::Block& block) {
  Texts = Scan::TunedTo(Texts, block.Data, block.End);
  TolerantTexts = Scan::CrTolerant(Texts);
}

// The bytes of an unfinished line that a block must keep for the next, so that a text
// across their edge is found: all but one of the longest text's.
std::size_t KeptForTexts() {
  std::size_t longest = 0;
  for (const Scan::Needle& needle : Texts.Needles) longest = std::max(longest, needle.Text.size());
  return longest > 0 ? longest - 1 : 0;
}

void RecordLine(unsigned textsFound) {
  if (textsFound != 0) FoundIndex = std::bit_width(textsFound) - 1;
}

// An interrupt ends the run without its end: what was read is echoed and goes out (a
// line whose end was not read stays open), but no report and no search status, since
// the run did not finish.
[[noreturn]] void EndInterrupted() {
  Output::Flush();
  Platform::EndAsInterrupted();
}

// Hands out the next block. A producer that pauses must not leave our finished lines
// waiting in the buffer, so the buffer goes out whenever the read would have to wait.
bool ReadBlock(LineReader::Block& block) {
  if (Output::Pending() && Platform::InputWouldWait()) Output::Flush();
  switch (LineReader::Next(block)) {
    case LineReader::GotBlock:
      return true;
    case LineReader::InputEnded:
      return false;
    case LineReader::Interrupted:
      EndInterrupted();
    case LineReader::ReadFailed:
      break;
  }
  const std::string why = Platform::LastErrorText();
  Output::Flush();  // the lines read before the failure are not lost
  Platform::Fatal("cannot read standard input: " + why);
}

// The most input bytes whose echo surely fits in the output buffer's free room, less one
// for the byte that keeps a CR with its LF.
std::size_t EchoRoom() {
  const std::size_t reserve = Scan::MaxOutput(1);
  return Output::Free() > reserve ? (Output::Free() - reserve) / 3 : 0;
}

// Echoes [begin, end) of the block straight into the output buffer, in pieces that fit.
// `echoOpen` is true while a line's mark is written and its line end is not.
void EchoRange(const unsigned char* begin, const unsigned char* end, bool hasCr, bool& echoOpen) {
  for (const unsigned char* at = begin; at < end;) {
    std::size_t fit = EchoRoom();
    if (fit < MinEchoPiece) {
      Output::Flush();
      fit = EchoRoom();
    }
    const unsigned char* stop = static_cast<std::size_t>(end - at) > fit ? at + fit : end;
    if (stop < end && stop[-1] == '\r') ++stop;  // never part a CR from its LF
    unsigned char* const out = Output::Cursor();
    Output::Advance(hasCr ? Scan::EchoLinesWithCr(at, stop, out, echoOpen)
                          : Scan::EchoLines(at, stop, out, echoOpen));
    at = stop;
  }
}

// Echoes the block's new bytes. To a console the lines that this read finished go out
// at once, together, and the unfinished one waits for its end or for the input to idle.
void EchoBlock(const LineReader::Block& block, bool& echoOpen) {
  const unsigned char* unfinished = block.Data;
  if (Output::FlushesEveryLine() && block.Tail != nullptr) {
    EchoRange(block.Data, block.Tail, block.HasCr, echoOpen);
    Output::LineDone();
    unfinished = block.Tail;
  }
  EchoRange(unfinished, block.End, block.HasCr, echoOpen);
  // A last line of nothing but lone CRs is still a line, though cleaning left it no byte.
  if (block.OpenAfter && !echoOpen) {
    Output::Byte(Scan::EchoMark);
    echoOpen = true;
  }
}

// The texts of the block's last complete line that holds any, and those of its first
// line where none does. `withCrs`: the block still holds lone CRs (see MatchedWithCrs).
unsigned LaterOrFirstLine(const LineReader::Block& block, unsigned openTexts, bool withCrs) {
  const auto* firstLf = static_cast<const unsigned char*>(
      std::memchr(block.Data, '\n', static_cast<std::size_t>(block.End - block.Data)));
  // A match in a later complete line decides; only without one does the first line count.
  // With a single LF the first line is the last complete one, and there is nothing between.
  const unsigned char* const lastLf = block.Tail - 1;
  if (firstLf != lastLf) {
    const unsigned later =
        withCrs ? BlockMatch::TextsInLastMatchingLineWithCrs(Texts, TolerantTexts, firstLf + 1,
                                                             lastLf, CleanLine)
                : BlockMatch::TextsInLastMatchingLine(Texts, firstLf + 1, lastLf);
    if (later != 0) return later;
  }
  return openTexts | (withCrs ? BlockMatch::TextsWithoutCr(Texts, ~openTexts, block.Begin,
                                                           firstLf, CleanLine)
                              : Scan::TextsIn(Texts, ~openTexts, block.Begin, firstLf));
}

// `openTexts` are the texts found so far in the unfinished line. With `withCrs` only the
// lines that the search picks are copied without their CRs, and the unfinished line is
// cleaned in place for the next block, so that the block is not cleaned whole; false,
// with nothing done, where cleaning it whole would cost less.
bool MatchBlock(LineReader::Block& block, unsigned& openTexts, bool withCrs) {
  if (block.Tail == nullptr) {
    openTexts |= Scan::TextsIn(Texts, ~openTexts, block.Begin, block.End);
    return true;
  }
  const unsigned texts = LaterOrFirstLine(block, openTexts, withCrs);
  if (texts == BlockMatch::GaveUp) return false;
  RecordLine(texts);
  if (withCrs) LineReader::CleanTail(block);
  openTexts = Scan::TextsIn(Texts, Texts.Searchable, block.Tail, block.End);
  return true;
}

// Under /Q a block with lone CRs need not be cleaned whole, since only a few of its lines
// are ever searched.
bool MatchedWithCrs(LineReader::Block& block, unsigned& openTexts) {
  return RunSettings.Quiet && block.HasLoneCr && block.Tail != nullptr &&
         Texts.Searchable != 0 && MatchBlock(block, openTexts, true);
}

void RunStreamingLoop(std::size_t blockSize) {
  PrepareNeedles();
  LineReader::Start(blockSize, KeptForTexts());
  LineReader::Block block;
  unsigned openTexts = 0;
  bool echoOpen = false;
  for (bool first = true; ReadBlock(block); first = false) {
    if (first) TuneNeedles(block);
    if (MatchedWithCrs(block, openTexts)) continue;
    // Matching needs the lines' bytes as they are. The echo drops every CR but those of
    // CR LF too, so a block cleaned first echoes the same, at the speed of one without CR.
    LineReader::Clean(block);
    if (!RunSettings.Quiet) EchoBlock(block, echoOpen);
    if (Texts.Searchable != 0) MatchBlock(block, openTexts, false);
  }
  if (LineReader::LineOpen()) {
    if (!RunSettings.Quiet) Output::EndLine();
    RecordLine(openTexts);
  }
}

// The trace loop's echo of the current line, begun where it has not been.
void EchoLineStart() {
  if (RunSettings.Quiet || LineEchoed) return;
  Output::Byte(Scan::EchoMark);
  LineEchoed = true;
}

// More bytes of the current line, [from, to): held for its trace, echoed at once, and
// searched with the `kept` bytes before them, the line's last ones of the block before,
// so that a text across the blocks' edge is found as the line grows. No text is
// searched for again once found.
void AddToLine(const unsigned char* kept, const unsigned char* from, const unsigned char* to) {
  const auto size = static_cast<std::size_t>(to - from);
  HeldLine::Append(std::string_view(reinterpret_cast<const char*>(from), size));
  EchoLineStart();
  if (!RunSettings.Quiet) Output::Write(from, size);
  const unsigned wanted = Texts.Searchable & ~LineTexts;
  if (wanted != 0 && to != kept) LineTexts |= Scan::TextsIn(Texts, wanted, kept, to);
}

// One trace line: the text, then the line as tested, upper-cased under /U.
void WriteTrace(int text) {
  Output::Write(RunSettings.SearchTexts[text]);
  Output::Write(" found in string \"");
  for (const std::string& piece : HeldLine::Pieces()) Output::Write(piece);
  Output::Write("\"");
  Output::EndLine();
}

// One whole line of the trace loop: end its echo, and trace every text it holds in order.
void FinishTracedLine() {
  if (!RunSettings.Quiet) {
    EchoLineStart();
    Output::EndLine();
    LineEchoed = false;
  }
  if (LineTexts != 0 && RunSettings.Uppercase) HeldLine::UpperCase();
  for (int i = 1; i <= RunSettings.TextCount; ++i) {
    if ((LineTexts >> i & 1U) == 0) continue;
    FoundIndex = i;
    WriteTrace(i);
  }
  HeldLine::Clear();
  LineTexts = 0;
}

void RunTracedLoop(std::size_t blockSize) {
  PrepareNeedles();
  LineReader::Start(blockSize, KeptForTexts());
  LineReader::Block block;
  for (bool first = true; ReadBlock(block); first = false) {
    if (first) TuneNeedles(block);
    LineReader::Clean(block);
    const unsigned char* at = block.Data;
    // Only the line that goes on from the block before has bytes kept in front.
    const unsigned char* kept = block.Begin;
    while (at < block.End) {
      const auto* lf = static_cast<const unsigned char*>(
          std::memchr(at, '\n', static_cast<std::size_t>(block.End - at)));
      const unsigned char* stop = lf == nullptr ? block.End : (lf > at && lf[-1] == '\r') ? lf - 1 : lf;
      AddToLine(kept, at, stop);
      if (lf == nullptr) break;
      FinishTracedLine();
      at = kept = lf + 1;
    }
    // A last line of nothing but lone CRs is still a line, though cleaning left it no byte.
    if (block.OpenAfter) EchoLineStart();
  }
  if (LineReader::LineOpen()) FinishTracedLine();
}

// Nothing after the 0x1A counts, yet a producer that writes on into a pipe must not be
// killed by the pipe that we would break by leaving: it would die before its own end and
// its script would take our status for the whole run's. So its output is read to its end
// and thrown away, and only then does the run end. A file or a console has no producer.
// A failed read there loses no line, so it changes nothing; an interrupt ends the run.
void SkipAfterMark() {
  if (!LineReader::EndedAtMark() || !Platform::InputHasProducer()) return;
  Output::Flush();  // the lines before the mark do not wait for the producer's end
  if (LineReader::SkipRest() == LineReader::Interrupted) EndInterrupted();
}

void WriteReport() {
  if (FoundIndex == 0) {
    WriteLine("Search string(s) not found");
  } else {
    WriteLine("\"" + RunSettings.SearchTexts[FoundIndex] + "\" was (highest) found: (returning " +
              std::to_string(FoundIndex) + ")");
  }
}

int ExitStatus() {
  if (RunSettings.Invert) return FoundIndex == 0 ? 1 : 0;
  return FoundIndex;
}

// The whole run but its last flush; the usage screen leaves the exit status at 0.
void Run(const Sizes& sizes) {
  RunSettings = Settings();
  FoundIndex = 0;
  HeldLine::Clear();
  LineEchoed = false;
  LineTexts = 0;
  Output::Start(std::max(sizes.Output, MinOutput()), Platform::OutputIsConsole());
  const CmdLin::ParamList params = Platform::Arguments();
  const int count = CmdLin::TextParamCount(params);
  if (count < 1 || count > MaxSearchTexts) {
    WriteUsage();
    return;
  }
  TakeSettings(params, count);
  PrepareTexts();
  if (RunSettings.Verbose) {
    RunTracedLoop(sizes.Block);
  } else {
    RunStreamingLoop(sizes.Block);
  }
  SkipAfterMark();
  // An interrupt after the last read still stops the run short of its end. What was read
  // goes out first, so that one that comes while it goes out leaves no report either.
  if (RunSettings.Report || RunSettings.Verbose) Output::Flush();
  if (Platform::Interrupted()) EndInterrupted();
  if (RunSettings.Report) WriteReport();
  if (RunSettings.Verbose) WriteLine("Tarnquell ending");
}

}  // namespace

std::size_t MinOutput() { return Scan::MaxOutput(2); }

int Main(const Sizes& sizes) {
  Platform::StartConsoleRun();
  try {
    Run(sizes);
  } catch (const std::bad_alloc&) {
    // Memory ran out, most likely for a line held whole under /V: a failure like any
    // other, so the lines finished so far go out, then the one message and status 1.
    Output::Flush();
    Platform::Fatal("out of memory");
  }
  Output::Flush();
  // One that came while the report went out: the script must not take the run for
  // finished.
  if (Platform::Interrupted()) Platform::EndAsInterrupted();
  return ExitStatus();
}

}  // namespace Tarnquell
