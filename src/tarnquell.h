// The filter program's entry, called by the platform's main once the process is set up.
#pragma once

namespace Tarnquell {

// Runs the whole filter and returns the exit status; a fatal failure never returns.
int Main();

}  // namespace Tarnquell
