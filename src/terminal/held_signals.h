#pragma once

#include <csignal>

// Holds every signal that can be held, so that a handler never finds a change in memory half
// made, but SIGTTOU and SIGTTIN, with which the kernel stops a background job that touches its
// terminal: returns the mask that release_signals puts back. Both calls are
// async-signal-safe. Hold nothing around a write that can wait.
inline sigset_t hold_signals() {
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGTTOU);
  sigdelset(&all, SIGTTIN);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &all, &before);
  return before;
}

// Puts back the mask that hold_signals returned; a signal held meanwhile arrives now.
inline void release_signals(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
