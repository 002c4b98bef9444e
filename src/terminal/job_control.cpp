// Ctrl-Z, resizes and the foreground, answered in the main flow where the program waits. The
// rule here: the kernel's job control stays on (SIGTTOU and SIGTTIN are never held), the
// program touches its terminal only as the foreground job (or where SIGTTOU was ignored at
// start, as the kernel lets it), and a stopped program shows again what it showed only once it
// is the foreground job again.
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "job_control.h"

#include "hand_back.h"
#include "signal_policy.h"
#include "start_check.h"
#include "state.h"
#include "terminal.h"
#include "transcript.h"

namespace {

sigset_t continue_only() {
  sigset_t continues;
  sigemptyset(&continues);
  sigaddset(&continues, SIGCONT);
  return continues;
}

// Lets SIGCONT's handler run, and returns the mask to put back.
sigset_t let_continues_in() {
  const sigset_t continues = continue_only();
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &continues, &before);
  return before;
}

// Shows again what the program showed before it was stopped, once it is the foreground job:
// the display (which its next frame repaints, at the window's size) or the prompts that follow
// one (the transcript, written again on a cleared screen).
void show_again(std::sig_atomic_t was) {
  wait_until_foreground();
  shell_modes_in_place = 0;
  set_modes(was == display_screen ? prepared.display_modes : shell_modes());
  write_string(prepared.before_enter);
  shown = was;
  write_string(prepared.enter);
  if (was == display_screen) {
    write_string(prepared.hide_cursor);
    follow_window_size();
  } else {
    write_string(prepared.clear);
    write_to_terminal(transcript());
  }
}

// Ctrl-Z: gives the terminal back, stops as Ctrl-Z's default does, and once continued shows
// again what it showed. Continues are let through meanwhile, so that the shell's modes are read
// again once it is the foreground job.
void stop_for_ctrl_z() {
  const std::sig_atomic_t was = shown;
  if (was != shell_screen && may_change_terminal()) {
    leave_program_screen(leaving::to_stop);
  }
  const sigset_t before = let_continues_in();
  stop_as_by_default();
  if (was != shell_screen) {
    show_again(was);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void hold_continues(bool hold) {
  const sigset_t continues = continue_only();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &continues, nullptr);
}

bool terminal_hung_up() {
  pollfd terminal{STDOUT_FILENO, 0, 0};
  return poll(&terminal, 1, 0) == 1 && (terminal.revents & POLLHUP) != 0;
}

void wait_until_foreground() {
  for (;;) {
    const pid_t owner = tcgetpgrp(STDOUT_FILENO);
    if (owner == getpgrp() || prepared.background_unstoppable) {
      return;
    }
    if (owner < 0 || terminal_hung_up()) {
      std::exit(EXIT_FAILURE);
    }
    kill(0, SIGTTOU);
    // Continued in the background (bg), or not stopped at all: the kernel does not stop an
    // orphaned process group. Nothing is drawn meanwhile.
    if (!in_foreground()) {
      const timespec second{1, 0};
      nanosleep(&second, nullptr);
    }
  }
}

void follow_window_size() {
  resize_asked = 0;
  winsize size{};
  if (read_window_size(size) && size.ws_row > 0 && size.ws_col > 0 &&
      fits_curses(size.ws_row, size.ws_col) &&
      (std::cmp_not_equal(size.ws_row, LINES) || std::cmp_not_equal(size.ws_col, COLS))) {
    resizeterm(size.ws_row, size.ws_col);
  }
}

bool signals_noted() {
  return stop_asked != 0 || resize_asked != 0;
}

void respond_to_signals() {
  // Between displays, the next one takes the window's size as it starts.
  if (resize_asked != 0) {
    if (shown == display_screen) {
      follow_window_size();
    } else {
      resize_asked = 0;
      winsize size{};
      (void)read_window_size(size);
    }
  }
  if (stop_asked != 0) {
    stop_asked = 0;
    stop_for_ctrl_z();
  }
  // Another process group took the terminal (a shell's tcsetpgrp, or a continue that came
  // before the shell gave the terminal back): the program's screen waits until it is back.
  if (shown != shell_screen && !in_foreground()) {
    show_again(shown);
  }
}

namespace {

// Whether standard input is the program's terminal while another process group has it. A
// read there stops the program at once, as it stops any reader (cat &); waiting for input
// instead would stop it only when keys come, and those are the shell's: a shell that runs fg
// before it has seen that stop gives the terminal to a job it takes for running, sends no
// SIGCONT, and reports it stopped again.
bool reading_from_the_background() {
  const pid_t owner = tcgetpgrp(STDIN_FILENO);
  return owner > 0 && owner != getpgrp();
}

}  // namespace

void wait_for_input() {
  sigset_t noted;
  sigemptyset(&noted);
  sigaddset(&noted, SIGTSTP);
  sigaddset(&noted, SIGWINCH);
  for (;;) {
    respond_to_signals();
    if (reading_from_the_background()) {
      return;
    }
    // Held from the check to the wait, which lets them in: none is left unanswered.
    sigset_t waiting_mask;
    sigprocmask(SIG_BLOCK, &noted, &waiting_mask);
    std::array<pollfd, 2> ready = {{{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}}};
    const bool noted_since = signals_noted();
    const int count = noted_since ? 0 : ppoll(ready.data(), ready.size(), nullptr, &waiting_mask);
    sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
    if (noted_since || (count < 0 && errno == EINTR)) {
      continue;
    }
    // The terminal hung up while standard input, a pipe or a file, may still have more.
    if ((ready[1].revents & POLLHUP) != 0) {
      std::exit(EXIT_FAILURE);
    }
    // Readable, ended or broken: the read says which.
    return;
  }
}

void end_if_terminal_lost() {
  if (terminal_hung_up()) {
    std::exit(EXIT_FAILURE);
  }
}
