#pragma once

namespace vantorel {

// The whole program: start-up, playback or export, shutdown, and the top-level error handler.
// Returns the process exit status: 0 on success, 1 after an error was reported.
int runProgram(int argc, char** argv);

} // namespace vantorel
