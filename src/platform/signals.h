// Termination signals (SIGTERM, SIGHUP, SIGINT) reach the program at its
// next safe point, never inside a signal handler.
#pragma once

namespace platform {

// `handler` runs at the next safe point or wait after a termination signal.
void on_termination_signal(void (*handler)(int signo));

// Runs the shutdown hooks and ends the process with the signal's
// conventional status.
[[noreturn]] void exit_by_signal(int signo);

}  // namespace platform
