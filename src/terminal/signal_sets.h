#pragma once

#include <csignal>

// The program's signal sets, each named for what it holds, and the hold under which the main
// flow changes what a handler reads. Every function here is async-signal-safe.

// Every signal but SIGTTOU and SIGTTIN, with which the kernel stops a background job that
// touches its terminal: what an ending handler holds while it runs, and what hold_signals holds.
inline sigset_t all_but_job_control_stops() {
  sigset_t set;
  sigfillset(&set);
  sigdelset(&set, SIGTTOU);
  sigdelset(&set, SIGTTIN);
  return set;
}

// SIGCONT alone: held during a display, whose second's sleep a continue would cut short.
inline sigset_t continues_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCONT);
  return set;
}

// Ctrl-Z's SIGTSTP and SIGWINCH, whose handlers note them for the main flow to answer.
inline sigset_t noted_for_the_main_flow() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Holds all_but_job_control_stops, so that a handler never finds a change in memory half made;
// returns the mask that release_signals puts back. Hold nothing around a write that can wait.
inline sigset_t hold_signals() {
  const sigset_t held = all_but_job_control_stops();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  return before;
}

// Puts back the mask that hold_signals returned; a signal held meanwhile arrives now.
inline void release_signals(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
