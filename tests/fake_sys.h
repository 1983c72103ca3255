// A scripted stand-in for the system calls, linked into the tests in place of the real
// ones, so that the whole filter runs in-process on given input and any read or write
// can be made to fail, come up short or be interrupted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace FakeSys {

struct Script {
  std::string Input;
  std::size_t ReadChunk = 1 << 20;   // no read returns more than this
  int FailReadAt = 0;                 // the Nth read (from 1) fails; 0: none
  int ReadErrno = 5;                  // EIO
  int FailWriteAt = 0;                // the Nth write to standard output fails; 0: none
  int WriteErrno = 28;                // ENOSPC
  std::size_t WriteChunk = 1 << 20;   // no write takes more than this: short writes
  int ZeroWriteAt = 0;                // the Nth write to standard output takes no byte
  // Each call fails once with this errno before it works: EINTR as under signals, EAGAIN
  // as on a descriptor left non-blocking; 0: none.
  int RefuseEveryCall = 0;
  bool Terminal = false;              // standard output is a console
  std::size_t AllocationLimit = 0;    // larger allocations fail during the run; 0: none
  std::size_t BlockSize = 0;          // the run's block (Tarnquell::Sizes); 0: the real one
  std::size_t OutputSize = 0;         // the run's output buffer; 0: the real one
  // Interrupts: the signal comes once this many reads have returned, before the next;
  // or during the Nth write to standard output, which then takes half its bytes (none
  // of a single byte) and the write after it fails with EINTR; and again during the Nth
  // write, which then takes nothing. 0: never.
  int InterruptSignal = 2;            // SIGINT
  int InterruptAfterReads = 0;
  int InterruptAtWrite = 0;
  int SecondInterruptAtWrite = 0;
};

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;
  int Writes = 0;  // calls that wrote to standard output
  int Reads = 0;   // calls that read standard input
  int MisalignedReads = 0;   // reads whose destination does not start a page
  int MisalignedWrites = 0;  // writes to standard output that do not start on a page
  int Signal = 0;            // the signal that ended the run with its default action
  std::size_t BytesRead = 0;
  std::vector<std::size_t> OutAtRead;  // the output's size as each read began
};

// Sets up the fake for a run under `script`, for tests that drive a piece directly.
void Prepare(const Script& script);

// Runs the filter in-process with `params` under `script`.
Result Run(const std::vector<std::string>& params, const Script& script);

}  // namespace FakeSys
