// The filter program's entry, called by the platform's main once the process is set up.
#pragma once

#include <cstddef>

namespace Tarnquell {

// The sizes of the buffers that a run works in. The program runs with these defaults;
// tests make them tiny, so that a few bytes of input reach every edge that a real log
// reaches only after many blocks. The bytes kept from an unfinished line follow the
// longest search text and need no setting.
struct Sizes {
  std::size_t Block = 256 * 1024;   // the most input bytes read at once; at least 1
  std::size_t Output = 256 * 1024;  // the output buffer; a size below MinOutput counts as it
};

// The smallest output buffer that the echo can work in: the echo of one input byte and
// of the byte that keeps a CR with its LF, with the room that vector stores run past.
std::size_t MinOutput();

// Runs the whole filter and returns the exit status; a fatal failure never returns.
int Main(const Sizes& sizes = Sizes());

}  // namespace Tarnquell
