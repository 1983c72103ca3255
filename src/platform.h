// The program's only contact with the operating system: its parameters, standard input
// and output as raw byte streams, whether output goes to a console, and the one fatal
// message. Each platform has its own file (chosen by CMake); tests link a fake one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cmdlin.h"

namespace Platform {

// Called once by main with its own arguments; a platform that reads its command line
// another way may ignore them.
void SaveArguments(int argc, char** argv);

// Prepares the process for a console run: raw byte streams, no signal for a broken pipe,
// so that every failure reaches the caller as an error it can report.
void StartConsoleRun();

// The non-empty parameters after the program's own name, in order.
CmdLin::ParamList Arguments();

// Reads up to `size` bytes of standard input. Returns the number read, 0 at the end of
// the input (a broken pipe counts as the end), -1 on failure (see LastErrorText), or
// InputInterrupted once an interrupt has come: then nothing more is read.
std::ptrdiff_t ReadInput(unsigned char* buffer, std::size_t size);
constexpr std::ptrdiff_t InputInterrupted = -2;

// True when a read of standard input would now have to wait for its producer.
bool InputWouldWait();

// True when standard input comes from another program that may still be writing to it
// (a pipe, a FIFO, a socket), not from a file or a console.
bool InputHasProducer();

// Writes all `size` bytes to standard output, or returns false on failure.
bool WriteOutput(const unsigned char* data, std::size_t size);

bool OutputIsConsole();

// Why the last failed ReadInput or WriteOutput failed, in words.
std::string LastErrorText();

// An interrupt (Ctrl+C, a terminal that closes, a job that is cancelled) is caught from
// StartConsoleRun on and only noted: the run stops reading at its next read, writes out
// what it has echoed and then ends with EndAsInterrupted. A further interrupt, once one
// has come, ends the process at once, whatever it is doing.
//
// True once an interrupt has come.
bool Interrupted();

// Ends the process as the interrupt that came would have ended it had it not been caught.
[[noreturn]] void EndAsInterrupted();

// Writes `message` and a line end to standard error and ends the process with status 1.
// It takes nothing from the heap, which may be what has run out.
[[noreturn]] void Fatal(std::string_view message);

// The fatal message's line, "tarnquell: " and `message` and `lineEnd`, composed in
// `line` (cut short if it must be); returns its length.
template <std::size_t N>
std::size_t FatalLine(char (&line)[N], std::string_view message, std::string_view lineEnd) {
  std::size_t size = 0;
  for (std::string_view part : {std::string_view("tarnquell: "), message}) {
    const std::size_t room = N - lineEnd.size() - size;
    const std::size_t n = part.size() < room ? part.size() : room;
    part.copy(line + size, n);
    size += n;
  }
  lineEnd.copy(line + size, lineEnd.size());
  return size + lineEnd.size();
}

}  // namespace Platform
