// The signals' handlers and their installation. The rule here: a handler makes only
// async-signal-safe calls, and holds nothing while the main flow writes, so an ending signal is
// answered at every moment: it interrupts a write of the main flow that a stopped terminal
// (Ctrl-S) holds. The ending handler itself holds every other signal but those of job control.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "signal_policy.h"

#include "screen_state.h"
#include "signal_sets.h"
#include "terminal.h"
#include "terminal_io.h"

namespace {

// Every signal whose default action ends the process, less the real-time ones.
constexpr std::array ending_signals = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGSEGV, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};

template <typename Visit>
void for_each_ending_signal(Visit visit) {
  for (const int signal_number : ending_signals) {
    visit(signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
}

void end_by_signal(int signal_number) {
  if (may_change_terminal()) {
    // In the background, the shell may be reading the same open file, whose reads a
    // non-blocking flag would end.
    if (in_foreground()) {
      bound_writes();
    }
    leave_for_shell(signal_number == SIGINT ? leaving::to_end_by_sigint : leaving::to_end);
  }
  // The open file's flags are not the terminal's modes: they go back in the background too.
  put_back_output_flags();
  // Neither call fails for a signal that has just been delivered, and a handler could not
  // report it if one did. The signal is held while its handler runs: let it through.
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  // Still here only as the first process of a PID namespace, which the kernel spares a
  // signal's default action: end as the signal would have.
  _exit(128 + signal_number);
}

// Ctrl-Z and resizes: each note is raised by its handler and taken down by the main flow, here
// side by side.
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t resize_asked = 0;

void note_stop(int /*signal_number*/) {
  stop_asked = 1;
}

void note_resize(int /*signal_number*/) {
  resize_asked = 1;
}

// Continued as the foreground job while the shell's modes are in place, where the program has
// changed nothing, the terminal's modes are the shell's: those it set for the job (bash and dash
// after a line editor's), with whatever stty changed while the program was stopped.
void note_continue(int /*signal_number*/) {
  const int saved_errno = errno;
  if (shell_modes_in_place() && in_foreground()) {
    (void)read_shell_modes();
  }
  errno = saved_errno;
}

// Installs action for signal_number unless the signal was ignored when the program started.
void unless_ignored(int signal_number, const struct sigaction& action) {
  struct sigaction current = {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
    sigaction(signal_number, &action, nullptr);
  }
}

// Ctrl-Z's handler, without SA_RESTART: Ctrl-Z interrupts a read, which stops the program and
// reads again.
struct sigaction stop_action() {
  struct sigaction on_stop = {};
  on_stop.sa_handler = note_stop;
  return on_stop;
}

}  // namespace

bool take_stop_request() {
  const bool asked = stop_asked != 0;
  stop_asked = 0;
  return asked;
}

bool take_resize_request() {
  const bool asked = resize_asked != 0;
  resize_asked = 0;
  return asked;
}

bool signals_noted() {
  return stop_asked != 0 || resize_asked != 0;
}

void install_signal_policy() {
  struct sigaction policy = {};
  policy.sa_handler = end_by_signal;
  policy.sa_mask = all_but_job_control_stops();
  for_each_ending_signal([&](int signal_number) { unless_ignored(signal_number, policy); });
  // Installed before curses starts, it keeps curses from installing its own.
  unless_ignored(SIGTSTP, stop_action());
  // Noted for the main flow, like Ctrl-Z, so that a size curses cannot hold never reaches it.
  struct sigaction on_resize = {};
  on_resize.sa_handler = note_resize;
  sigaction(SIGWINCH, &on_resize, nullptr);
  struct sigaction on_continue = {};
  on_continue.sa_handler = note_continue;
  on_continue.sa_flags = SA_RESTART;
  sigfillset(&on_continue.sa_mask);
  sigaction(SIGCONT, &on_continue, nullptr);
}

void stop_as_by_default() {
  (void)std::signal(SIGTSTP, SIG_DFL);  // cannot fail for SIGTSTP
  (void)std::raise(SIGTSTP);
  const struct sigaction on_stop = stop_action();
  sigaction(SIGTSTP, &on_stop, nullptr);
}
