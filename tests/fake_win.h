// A scripted stand-in for the Windows calls behind src/win.h, linked into the Windows
// tests in place of the real ones, so that the whole filter runs in-process with the
// real platform layer, and the console's control events come exactly where a script
// puts them: while a read waits for a quiet producer, between two reads, while a write
// waits for its reader, or after a console read that Ctrl+C ended. The program's
// handler runs on a thread of its own, as Windows runs it, and is held in step with the
// main thread by handshakes, never by time: each event is delivered once the main
// thread is inside the call that the script names, and the main thread goes on only
// once every handler thread waits. A process that ends (ExitProcess, the default
// handler) ends the run under test, and nothing after it reaches the output; a run that
// would wait for ever ends as Hung.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace FakeWin {

// What a standard handle is: a disk file, a pipe, a console, the NUL device (a
// character device with no console mode), or a socket (a pipe to GetFileType, but no
// named pipe).
enum class Kind { File, Pipe, Console, Nul, Socket };

// What standard input holds, in order. Past the last step the input ends: a pipe's
// writer has closed it (ERROR_BROKEN_PIPE), a file has no more bytes, a console's user
// typed Ctrl+Z, a socket's peer has shut it down (the last three a read of nothing). A
// run that goes on reading there for long has hung.
struct Step {
  enum What { Bytes, Quiet, Event, Fails, CtrlC } Is;
  std::string Data;            // Bytes: written at once; a read takes from one such step only
  std::vector<DWORD> Events;   // Quiet: they come while a read waits here; Event: the one
  bool ForEver = false;        // Quiet: the producer never writes again
  DWORD Error = 0;             // Fails: the read fails with it
  DWORD LateMs = 0;            // CtrlC: how long the main thread waits before the handler's
                               // thread runs
};

// "": a write of nothing, which a pipe's reader reads as nothing.
inline Step Bytes(std::string data) { return {Step::Bytes, std::move(data), {}}; }
// The producer is quiet: a pipe holds nothing; a read waits, while `events` come, then
// the producer goes on.
inline Step Quiet(std::vector<DWORD> events = {}) { return {Step::Quiet, {}, std::move(events)}; }
inline Step QuietForEver(std::vector<DWORD> events) {
  return {Step::Quiet, {}, std::move(events), true};
}
// The event comes as the input at this place is first looked at: by a read, or by the
// look into the pipe before one.
inline Step Comes(DWORD event) { return {Step::Event, {}, {event}}; }
inline Step Fails(DWORD error) { return {Step::Fails, {}, {}, false, error}; }
// A console read that Ctrl+C ends: it returns nothing at once, and the handler's thread
// runs only once the main thread has waited `lateMs` milliseconds after it.
inline Step CtrlCEndsTheRead(DWORD lateMs) { return {Step::CtrlC, {}, {}, false, 0, lateMs}; }

// A write to standard output that waits for its reader, while `Events` come, each once
// the one before has been handled; then the reader drains it, unless it never returns.
struct Stall {
  int Write;  // the Nth write to standard output, from 1
  std::vector<DWORD> Events;
  bool ReaderReturns = true;
};

struct Script {
  std::string CommandLine = "tarnquell";
  Kind Input = Kind::File;
  std::vector<Step> Steps;
  Kind Output = Kind::File;
  std::vector<Stall> Stalls;
  bool SlowReader = false;      // every other write to standard output waits for its reader too
  DWORD WriteTakes = 1u << 30;  // no write takes more: short writes
  int FailWriteAt = 0;          // the Nth write to standard output fails with WriteError
  DWORD WriteError = ERROR_NO_DATA;
  int ZeroWriteAt = 0;          // the Nth write to standard output takes nothing
  // FormatMessage's text for an error, beside the few that the fake knows (with the
  // system's own words); "" for none.
  std::map<DWORD, std::string> Messages;
  std::size_t BlockSize = 0;   // the run's block (Tarnquell::Sizes); 0: the real one
  std::size_t OutputSize = 0;  // the run's output buffer; 0: the real one
};

// How the process ended: Tarnquell::Main returned, the program called ExitProcess, the
// default handler ended it (no handler, or each declined the event), Windows ended it
// after a handler returned from a close, logoff or shutdown event, or it hung.
enum class Ending { Returned, Exited, DefaultHandler, AfterHandler, Hung };

struct Result {
  std::string Out;
  std::string Err;
  DWORD Status = 0;
  Ending EndedBy = Ending::Hung;
  int Reads = 0;                         // ReadFile calls on standard input
  std::size_t BytesRead = 0;
  std::vector<std::size_t> OutAtRead;    // the output's size as each read began
  std::vector<DWORD> ReadSizes;          // what each read asked for
  std::vector<DWORD> WriteSizes;         // what each write to standard output offered
  DWORD WaitedMs = 0;                    // the main thread's timed waits, added up
  std::vector<BOOL> Answers;             // the handlers' answer to each event, in order
};

Result Run(const Script& script);

}  // namespace FakeWin
