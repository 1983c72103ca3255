// A scripted kernel, linked into the tests in place of the real system calls, so that the
// whole filter runs in-process on given input and any read or write can be made to fail,
// come up short or wait; and so that signals come in any order a test names, held
// pending while blocked and run through the program's own handlers, as a kernel would.
//
// Time passes only when the run waits: a read with no input there, a write that finds
// the output pipe full, a poll for a descriptor that is not ready. Then the next of the
// script's events happens (more input, the end of it, the reader taking the output, a
// signal). A run that would wait with no event left would wait for ever: it is ended and
// marked Hung, so that a test fails where the program would hang.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace FakeSys {

// The calls that an event may be tied to, counted from the start of the run.
enum class Call { Read, Write, Poll, Mask };

struct Event {
  // Eintr: the wait ends with EINTR and no signal to handle, as after a stop and continue.
  enum Kind { Input, EndOfInput, Drain, Signal, Eintr };
  Kind What = Signal;
  std::string Bytes;  // Input: what arrives
  int Number = 0;     // Signal: which one
  // When it happens: the next time the run waits (Nth == 0), or right before (After
  // false) or right after the program's Nth call of the kind `At`.
  Call At = Call::Read;
  int Nth = 0;
  bool After = false;
};

Event Arrives(std::string bytes);
Event InputEnds();
Event Drained();  // the reader takes all that waits in the output pipe
Event WaitCutShort();  // an Eintr
Event SignalWhenWaiting(int signal);
Event SignalBefore(Call call, int nth, int signal);
Event SignalAfter(Call call, int nth, int signal);

struct Script {
  std::string Input;                  // there from the start
  bool InputEnds = true;              // after Input; else more comes by the events
  bool InputIsPipe = true;            // else a file or a terminal, with no producer behind it
  // Standard input is a regular file: Input and its end are there from the start.
  bool InputIsFile = false;
  std::size_t ReadChunk = 1 << 20;    // no read returns more than this
  int FailReadAt = 0;                 // the Nth read (from 1) fails; 0: none
  int ReadErrno = 5;                  // EIO
  int FailWriteAt = 0;                // the Nth write to standard output fails; 0: none
  int WriteErrno = 28;                // ENOSPC
  std::size_t WriteChunk = 1 << 20;   // no write takes more than this: short writes
  int ZeroWriteAt = 0;                // the Nth write to standard output takes no byte
  // Each read and write fails once with this errno before it works: EINTR as under
  // signals, EAGAIN as on a descriptor left non-blocking; 0: none.
  int RefuseEveryCall = 0;
  bool Terminal = false;              // standard output is a console
  // Standard output is a pipe that holds this many bytes until its reader drains it (an
  // event); a write to it when full waits, or fails with EAGAIN when non-blocking.
  std::size_t OutputRoom = static_cast<std::size_t>(-1);
  bool OutputNonBlocking = false;
  std::vector<int> IgnoredAtStart;    // signals ignored when the process starts (nohup)
  // The process is the first of its PID namespace (a container's): a signal whose action
  // is the default one does nothing to it.
  bool Init = false;
  std::vector<Event> Events;
  std::size_t AllocationLimit = 0;    // the most the run may hold at once; 0: no limit
  std::size_t BlockSize = 0;          // the run's block (Tarnquell::Sizes); 0: the real one
  std::size_t OutputSize = 0;         // the run's output buffer; 0: the real one
};

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;
  int Signal = 0;  // the signal that ended the run by its default action
  bool Hung = false;  // the run would have waited for ever
  int Writes = 0;  // calls that wrote to standard output
  int Reads = 0;   // calls that read standard input
  int Polls = 0;   // calls of poll and ppoll
  int Masks = 0;   // calls that change the signal mask
  int MisalignedReads = 0;   // reads whose destination does not start a page
  int MisalignedWrites = 0;  // writes to standard output that do not start on a page
  std::size_t BytesRead = 0;
  std::vector<std::size_t> OutAtRead;  // the output's size as each read began
  std::vector<std::size_t> OutAtWait;  // the output's size each time the run waited
};

// Sets up the fake for a run under `script`, for tests that drive a piece directly.
void Prepare(const Script& script);

// Runs the filter in-process with `params` under `script`.
Result Run(const std::vector<std::string>& params, const Script& script);

}  // namespace FakeSys
