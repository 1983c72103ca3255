// The filter run in-process with the real Windows platform layer over scripted Windows
// calls (fake_win.h): the console's control events in every order against the reads and
// writes, a console's reads and writes, when output goes out, and the fatal message as
// Windows words it.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "bytes.h"
#include "fake_win.h"

namespace {

using FakeWin::Bytes;
using FakeWin::Comes;
using FakeWin::CtrlCEndsTheRead;
using FakeWin::Ending;
using FakeWin::Fails;
using FakeWin::Kind;
using FakeWin::Quiet;
using FakeWin::QuietForEver;
using FakeWin::Stall;
using FakeWin::Step;

const DWORD ControlCExit = static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
const std::string Found = "\"error\" was (highest) found: (returning 1)\r\n";
// In a table of steps, the place of the event that each row is run with.
const DWORD Each = 0xFFFF;

FakeWin::Result RunOn(const std::string& params, Kind in, std::vector<Step> steps,
                      Kind out = Kind::File) {
  FakeWin::Script script;
  script.CommandLine = "tarnquell " + params;
  script.Input = in;
  script.Steps = std::move(steps);
  script.Output = out;
  return FakeWin::Run(script);
}

std::string NumberedLines(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) {
    input += "line " + std::to_string(i) + (i % 50 ? " fine\n" : " error\n");
  }
  return input;
}

const char* EventName(DWORD event) {
  if (event == CTRL_C_EVENT) return "Ctrl+C";
  return event == CTRL_BREAK_EVENT ? "Ctrl+Break" : "the console closing";
}

// Ctrl+C, Ctrl+Break and the console's closing, each in every place a run can be: the
// run stops reading, what it read goes out (a line whose end was not read stays open),
// and the program itself ends the process as Windows would, with no report.
TEST(ControlEvent, EachIsCaughtWhereverTheRunIs) {
  const std::string trace = "Tarnquell 1.0 starting: searching for...\r\n--> \"error\"\r\n";
  struct Row {
    const char* Name;
    const char* Params;
    Kind In;
    std::vector<Step> Steps;
    std::string Out;
    int Reads;
  };
  const Row rows[] = {
      {"while a read waits for a quiet producer", "error /R", Kind::Pipe,
       {Bytes("one error\ntwo"), QuietForEver({Each})}, "\xF9one error\r\n\xF9two", 2},
      {"while a read waits, under /V", "error /R /V", Kind::Pipe,
       {Bytes("one error\ntwo"), QuietForEver({Each})},
       trace + "\xF9one error\r\nerror found in string \"one error\"\r\n\xF9two", 2},
      {"while a read waits for a line typed at the console", "error /R", Kind::Console,
       {Bytes("one error\r\n"), QuietForEver({Each})}, "\xF9one error\r\n", 2},
      // The first cancel misses: the read has begun but does not wait yet.
      {"as a read begins, which then waits", "error /R", Kind::Console,
       {Bytes("one error\r\n"), Comes(Each), QuietForEver({})}, "\xF9one error\r\n", 2},
      {"between two reads, as the pipe is looked into", "error /R", Kind::Pipe,
       {Bytes("one error\n"), Bytes("two"), Comes(Each), Bytes(" three\n")},
       "\xF9one error\r\n\xF9two", 2},
      {"as a read begins: what it gets still counts", "error /R", Kind::File,
       {Bytes("one error\n"), Bytes("two"), Comes(Each), Bytes(" three\n"), Bytes("four\n")},
       "\xF9one error\r\n\xF9two three\r\n", 3},
      {"at the run's first read", "error /R", Kind::File,
       {Comes(Each), Bytes("one error\n"), Bytes("two\n")}, "\xF9one error\r\n", 1},
      {"under /Q", "error /Q /R", Kind::Pipe, {Bytes("one error\ntwo"), QuietForEver({Each})}, "",
       2},
  };
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(EventName(event)) + " " + row.Name);
      std::vector<Step> steps = row.Steps;
      for (Step& step : steps) std::replace(step.Events.begin(), step.Events.end(), Each, event);
      const FakeWin::Result r = RunOn(row.Params, row.In, steps);
      EXPECT_EQ(r.EndedBy, Ending::Exited);
      EXPECT_EQ(r.Status, ControlCExit);
      EXPECT_EQ(r.Out, row.Out);
      EXPECT_EQ(r.Err, "");
      EXPECT_EQ(r.Reads, row.Reads);
    }
  }
}

// Logoff and shutdown are not the program's to catch, nor a second interrupt once one
// has come: each is left to the next handler, Windows' own, which ends the process at
// once, with nothing more written.
TEST(ControlEvent, OthersAreLeftToTheNextHandler) {
  struct Row {
    const char* Name;
    std::vector<Step> Steps;
    std::string Out;
    std::vector<BOOL> Answers;
  };
  const std::string before = "\xF9one error\r\n\xF9two";
  const Row rows[] = {
      {"logoff while a read waits", {Bytes("one error\ntwo"), QuietForEver({CTRL_LOGOFF_EVENT})},
       before, {FALSE}},
      {"shutdown while a read waits",
       {Bytes("one error\ntwo"), QuietForEver({CTRL_SHUTDOWN_EVENT})}, before, {FALSE}},
      // What was echoed but not yet written is lost with the process.
      {"logoff between two reads", {Bytes("one error\n"), Comes(CTRL_LOGOFF_EVENT), Bytes("two")},
       "", {FALSE}},
      {"a second Ctrl+C while a read waits",
       {Bytes("one error\ntwo"), QuietForEver({CTRL_C_EVENT, CTRL_C_EVENT})}, before, {FALSE}},
      {"Ctrl+Break after Ctrl+C, between two reads",
       {Bytes("one error\ntwo"), Comes(CTRL_C_EVENT), Comes(CTRL_BREAK_EVENT), Bytes("three\n")},
       "", {FALSE}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const FakeWin::Result r = RunOn("error /R", Kind::Pipe, row.Steps);
    EXPECT_EQ(r.EndedBy, Ending::DefaultHandler);
    EXPECT_EQ(r.Status, ControlCExit);
    EXPECT_EQ(r.Out, row.Out);
    EXPECT_EQ(r.Answers, row.Answers);
  }
}

// Output that waits for its reader: an event there lets everything read go out as
// echoed, whole, and then ends the run; a second one while it goes out, with the reader
// gone for good, ends the process at once. Each row's events come at the writes named,
// from 1; a row with `Between` has its first event between two reads instead, and a
// slow reader makes every write wait a while.
TEST(ControlEvent, WhileTheOutputWaitsForItsReader) {
  const std::string input = NumberedLines(60000);
  struct Row {
    const char* Name;
    Kind In, Out;
    bool Between;
    std::vector<Stall> Stalls;
    bool SlowReader = false;
  };
  const Row rows[] = {
      {"full buffers to a pipe", Kind::File, Kind::Pipe, false, {{1, {CTRL_C_EVENT}}}},
      {"a console, in its pieces", Kind::File, Kind::Console, false, {{3, {CTRL_BREAK_EVENT}}}},
      {"the console closing", Kind::File, Kind::Console, false, {{3, {CTRL_CLOSE_EVENT}}}},
      {"a slow reader", Kind::File, Kind::Console, false, {{3, {CTRL_C_EVENT}}}, true},
      {"a slow reader after an event between two reads", Kind::Pipe, Kind::Pipe, true, {}, true},
      {"a second event at the same write", Kind::File, Kind::Pipe, false,
       {{2, {CTRL_C_EVENT, CTRL_C_EVENT}, false}}},
      {"a second event at a later write", Kind::File, Kind::Console, false,
       {{2, {CTRL_C_EVENT}}, {5, {CTRL_BREAK_EVENT}, false}}},
      {"a second event after one between two reads", Kind::File, Kind::Pipe, true,
       {{2, {CTRL_C_EVENT}, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeWin::Script script;
    script.CommandLine = "tarnquell error /R";
    script.Input = row.In;
    script.Steps = {Bytes(input.substr(0, 300000))};
    if (row.Between) script.Steps.push_back(Comes(CTRL_C_EVENT));
    script.Steps.push_back(Bytes(input.substr(300000)));
    script.Output = row.Out;
    script.Stalls = row.Stalls;
    script.SlowReader = row.SlowReader;
    const FakeWin::Result r = FakeWin::Run(script);
    EXPECT_EQ(r.Status, ControlCExit);
    EXPECT_EQ(r.Err, "");
    EXPECT_LT(r.BytesRead, input.size());
    const std::string echoed = EchoOf(input.substr(0, r.BytesRead));
    const int lastStall = row.Stalls.empty() ? 0 : row.Stalls.back().Write;
    if (row.Stalls.empty() || row.Stalls.back().ReaderReturns) {
      EXPECT_EQ(r.EndedBy, Ending::Exited);
      EXPECT_TRUE(SameBytes(r.Out, echoed));
      EXPECT_GT(static_cast<int>(r.WriteSizes.size()), lastStall);
    } else {
      EXPECT_EQ(r.EndedBy, Ending::DefaultHandler);
      ASSERT_EQ(static_cast<int>(r.WriteSizes.size()), lastStall);  // nothing after it
      const std::size_t before =
          std::accumulate(r.WriteSizes.begin(), r.WriteSizes.end() - 1, std::size_t{0});
      EXPECT_EQ(r.Out.size(), before);
      EXPECT_LT(r.Out.size(), echoed.size());
      EXPECT_TRUE(SameBytes(r.Out, echoed.substr(0, r.Out.size())));
    }
  }
}

// A console read that returns nothing: Ctrl+C, whose handler's thread may run only after
// the read has returned, ends the run as the interrupt; Ctrl+Z is the end of the input,
// with its report and status. Nothing else waits for a handler at its end.
TEST(ControlEvent, AReadOfNothingAtTheConsole) {
  const std::string echo = "\xF9one error\r\n";
  struct Row {
    const char* Name;
    Kind In;
    std::vector<Step> Steps;
    std::string Out;
    DWORD Status;
    Ending EndedBy;
    DWORD MostWaitedMs;
  };
  const Row rows[] = {
      {"Ctrl+C, its handler's thread 10 ms late", Kind::Console,
       {Bytes("one error\r\n"), CtrlCEndsTheRead(10), Bytes("two\r\n")}, echo, ControlCExit,
       Ending::Exited, 1000},
      {"Ctrl+C, its handler's thread a quarter second late", Kind::Console,
       {Bytes("one error\r\n"), CtrlCEndsTheRead(250), Bytes("two\r\n")}, echo, ControlCExit,
       Ending::Exited, 1000},
      // A line longer than a console read, cut short: it stays open, for no input ended.
      {"Ctrl+C in the middle of a line", Kind::Console,
       {Bytes("one error\r\ntw"), CtrlCEndsTheRead(10), Bytes("o\r\n")}, echo + "\xF9tw",
       ControlCExit, Ending::Exited, 1000},
      {"Ctrl+Z", Kind::Console, {Bytes("one error\r\n")}, echo + Found, 1, Ending::Returned, 1000},
      {"the end of a file", Kind::File, {Bytes("one error\r\n")}, echo + Found, 1,
       Ending::Returned, 0},
      {"the end of a pipe", Kind::Pipe, {Bytes("one error\r\n")}, echo + Found, 1,
       Ending::Returned, 0},
      {"the NUL device", Kind::Nul, {}, "Search string(s) not found\r\n", 0, Ending::Returned, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const FakeWin::Result r = RunOn("error /R", row.In, row.Steps, Kind::Console);
    EXPECT_EQ(r.Out, row.Out);
    EXPECT_EQ(r.Status, row.Status);
    EXPECT_EQ(r.EndedBy, row.EndedBy);
    EXPECT_LE(r.WaitedMs, row.MostWaitedMs);
  }
}

// Before each read, what has gone out: with a console at either end each line goes out
// as it is typed, and a pipe's unfinished line goes out before the read that would wait
// for its producer, or that finds its writer gone, but not while the pipe holds more; a
// socket's always (it cannot be peeked at), a file's never. Out[k] is the output before
// read k + 2.
TEST(Output, WhatHasGoneOutBeforeEachRead) {
  const std::string typed = "\xF9" "first error\r\n";
  const std::string traced = "Tarnquell 1.0 starting: searching for...\r\n--> \"error\"\r\n" +
                             typed + "error found in string \"first error\"\r\n";
  const std::vector<Step> lines = {Bytes("first error\r\n"), Bytes("sec"), Bytes("ond\r\n"),
                                   Bytes("third\r\n")};
  const std::vector<std::string> asTyped = {typed, typed + "\xF9sec", typed + "\xF9second\r\n",
                                            typed + "\xF9second\r\n\xF9third\r\n"};
  struct Row {
    const char* Name;
    const char* Params;
    Kind In, Out;
    std::vector<Step> Steps;
    std::vector<std::string> Before;
  };
  const Row rows[] = {
      {"typed at a console, to it", "error", Kind::Console, Kind::Console, lines, asTyped},
      {"typed at a console, to a pipe", "error", Kind::Console, Kind::Pipe, lines, asTyped},
      {"typed at a console under /V", "error /V", Kind::Console, Kind::Console, lines,
       {traced, traced + "\xF9sec", traced + "\xF9second\r\n", traced + "\xF9second\r\n\xF9third\r\n"}},
      // Once its writer has gone, a pipe cannot be peeked at either.
      {"a pipe that idles", "error", Kind::Pipe, Kind::Pipe,
       {Bytes("one\ntw"), Quiet(), Bytes("o\n")}, {"\xF9one\r\n\xF9tw", "\xF9one\r\n\xF9two\r\n"}},
      // A socket cannot be peeked at: it may always wait.
      {"a socket", "error", Kind::Socket, Kind::Pipe, {Bytes("one\ntw"), Bytes("o\n")},
       {"\xF9one\r\n\xF9tw", "\xF9one\r\n\xF9two\r\n"}},
      {"a pipe that holds more", "error", Kind::Pipe, Kind::Pipe,
       {Bytes("one\ntw"), Bytes("o\n")}, {"", "\xF9one\r\n\xF9two\r\n"}},
      {"a pipe that holds more, to a console", "error", Kind::Pipe, Kind::Console,
       {Bytes("one\ntw"), Bytes("o\n")}, {"\xF9one\r\n", "\xF9one\r\n\xF9two\r\n"}},
      {"a file", "error", Kind::File, Kind::Pipe, {Bytes("one\ntw"), Bytes("o\n")}, {"", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const FakeWin::Result r = RunOn(row.Params, row.In, row.Steps, row.Out);
    ASSERT_EQ(r.OutAtRead.size(), row.Before.size() + 1);
    for (std::size_t k = 0; k < row.Before.size(); ++k) {
      EXPECT_EQ(r.Out.substr(0, r.OutAtRead[k + 1]), row.Before[k]) << "before read " << k + 2;
    }
  }
}

// A console is read and written in pieces of at most 16 KiB, which older Windows needs;
// everything else in large ones. Short writes lose nothing.
TEST(Output, AConsoleInItsPieces) {
  const std::string input = NumberedLines(20000) + std::string(50000, 'x') + "\n";
  const std::string echo = EchoOf(input);
  struct Row {
    const char* Name;
    Kind In, Out;
    DWORD Takes;
  };
  const Row rows[] = {
      {"a console's input and output", Kind::Console, Kind::Console, 1u << 30},
      {"a pipe", Kind::Pipe, Kind::Pipe, 1u << 30},
      {"a file and the NUL device", Kind::File, Kind::Nul, 1u << 30},
      {"short writes to a console", Kind::File, Kind::Console, 1000},
      {"short writes to a file", Kind::Pipe, Kind::File, 5000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeWin::Script script;
    script.CommandLine = "tarnquell zz";
    script.Input = row.In;
    // A console's reads each bring a line at most; the long one needs several.
    for (std::size_t at = 0, end; at < input.size(); at = end) {
      end = row.In == Kind::Console ? input.find('\n', at) + 1 : input.size();
      script.Steps.push_back(Bytes(input.substr(at, end - at)));
    }
    script.Output = row.Out;
    script.WriteTakes = row.Takes;
    const FakeWin::Result r = FakeWin::Run(script);
    EXPECT_TRUE(SameBytes(r.Out, echo));
    EXPECT_EQ(r.Status, 0u);
    const DWORD mostRead = *std::max_element(r.ReadSizes.begin(), r.ReadSizes.end());
    const DWORD mostWrite = *std::max_element(r.WriteSizes.begin(), r.WriteSizes.end());
    // As large as a console takes, too: no smaller pieces than need be.
    EXPECT_EQ(mostRead == 16384, row.In == Kind::Console);
    EXPECT_EQ(mostWrite == 16384, row.Out == Kind::Console);
  }
}

// The message of a failed read, in the system's words: FormatMessage's text without its
// CR LF, trailing blanks and dot, its inserts left as they are; a number where there is
// no text. The lines read before go out, then the message on standard error, status 1.
TEST(Failure, TheMessageAsWindowsWordsIt) {
  const std::string longText(400, 'w');
  struct Row {
    DWORD Error;
    std::string Text;  // "" for the fake's own
    std::string Message;
  };
  const Row rows[] = {
      {ERROR_ACCESS_DENIED, "", "Access is denied"},
      {1117, "The request could not be performed because of an I/O device error.\r\n",
       "The request could not be performed because of an I/O device error"},
      {6000, "Driver 2.1 is out of date. \r\n", "Driver 2.1 is out of date"},
      {193, "%1 is not a valid Win32 application.\r\n", "%1 is not a valid Win32 application"},
      {6001, longText + ".\r\n", longText},
      {6002, "", "system error 6002"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Error);
    FakeWin::Script script;
    script.CommandLine = "tarnquell zz error /R";
    script.Input = Kind::Pipe;
    script.Steps = {Bytes("one error\ntw"), Fails(row.Error), Bytes("o\n")};
    if (!row.Text.empty() || row.Error == 6002) script.Messages[row.Error] = row.Text;
    const FakeWin::Result r = FakeWin::Run(script);
    EXPECT_EQ(r.Err, "tarnquell: cannot read standard input: " + row.Message + "\r\n");
    EXPECT_EQ(r.Status, 1u);
    EXPECT_EQ(r.EndedBy, Ending::Exited);
    EXPECT_EQ(r.Out, "\xF9one error\r\n\xF9tw");
  }
}

// After a 0x1A nothing counts, but a pipe is read to its end, so that its producer is not
// cut short by a pipe broken under it; a file or a console ends at once. The output and
// the status are the same either way.
TEST(Input, APipeIsReadToItsEndAfterTheMark) {
  const std::string first = "one error\ntwo\x1a three warning\n", later = "four warning\n";
  const std::string want = "\xF9one error\r\n\xF9two\r\n" + Found;
  for (const Kind in : {Kind::Pipe, Kind::Socket, Kind::File, Kind::Console}) {
    SCOPED_TRACE(static_cast<int>(in));
    const FakeWin::Result r =
        RunOn("error warning /R", in, {Bytes(first), Bytes(later), Bytes(later)});
    EXPECT_EQ(r.Out, want);
    EXPECT_EQ(r.Status, 1u);
    const bool producer = in == Kind::Pipe || in == Kind::Socket;
    EXPECT_EQ(r.BytesRead, producer ? first.size() + 2 * later.size() : first.size());
  }
}

// A pipe whose writer has gone is the end of the input, however the read says so, but a
// write of nothing into it, which its reader reads as nothing, is not; a socket's read
// of nothing is its end. A read cut short with no event to cut it is a failure; so is a
// write that fails or takes nothing, after the output before it.
TEST(Failure, WhatEndsTheInputAndWhatFails) {
  struct Row {
    const char* Name;
    std::vector<Step> Steps;
    int FailWriteAt;
    int ZeroWriteAt;
    std::string Out;
    std::string Err;
    DWORD Status;
    Kind In = Kind::Pipe;
  };
  const std::string echo = "\xF9one error\r\n\xF9tw";
  const Row rows[] = {
      {"a broken pipe", {Bytes("one error\ntw"), Fails(ERROR_BROKEN_PIPE), Bytes("o\n")}, 0, 0,
       echo + "\r\n" + Found, "", 1},
      {"the end of the file", {Bytes("one error\ntw"), Fails(ERROR_HANDLE_EOF), Bytes("o\n")}, 0,
       0, echo + "\r\n" + Found, "", 1},
      {"a write of nothing", {Bytes("one zz\ntw"), Bytes(""), Bytes(""), Bytes("o error\n")}, 0, 0,
       "\xF9one zz\r\n\xF9two error\r\n" + Found, "", 1},
      {"the end of a socket", {Bytes("one error\ntw")}, 0, 0, echo + "\r\n" + Found, "", 1,
       Kind::Socket},
      {"a read aborted by no event", {Bytes("one error\ntw"), Fails(ERROR_OPERATION_ABORTED)}, 0,
       0, echo,
       "tarnquell: cannot read standard input: The I/O operation has been aborted because of "
       "either a thread exit or an application request\r\n",
       1},
      {"a pipe whose reader has gone", {Bytes("one error\n"), Quiet(), Bytes("two\n")}, 2, 0,
       "\xF9one error\r\n", "tarnquell: cannot write standard output: The pipe is being closed\r\n",
       1},
      {"a write that takes nothing", {Bytes("one error\n"), Quiet(), Bytes("two\n")}, 0, 2,
       "\xF9one error\r\n",
       "tarnquell: cannot write standard output: The system cannot write to the specified "
       "device\r\n",
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeWin::Script script;
    script.CommandLine = "tarnquell error /R";
    script.Input = row.In;
    script.Steps = row.Steps;
    script.FailWriteAt = row.FailWriteAt;
    script.ZeroWriteAt = row.ZeroWriteAt;
    const FakeWin::Result r = FakeWin::Run(script);
    EXPECT_EQ(r.Out, row.Out);
    EXPECT_EQ(r.Err, row.Err);
    EXPECT_EQ(r.Status, row.Status);
  }
}

}  // namespace
