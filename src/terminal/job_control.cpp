// Job control's policy: when the program takes its screen, when it stops, and when it shows its
// screen again; the transitions themselves are screen_state's. The rule here: the kernel's job
// control stays on (SIGTTOU and SIGTTIN are never held), the program touches its terminal only
// as the foreground job (or where SIGTTOU was ignored at start, as the kernel lets it), and a
// stopped program shows again what it showed only once it is the foreground job again.
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include "job_control.h"

#include "prepared.h"
#include "screen_state.h"
#include "signal_policy.h"
#include "signal_sets.h"
#include "terminal.h"
#include "terminal_io.h"
#include "transcript.h"
#include "window_size.h"

namespace {

// Holds SIGCONT, or lets it through again. Held during a display, whose second's sleep a
// continue would cut short, and whose modes are the program's.
void hold_continues(bool hold) {
  const sigset_t continues = continues_only();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &continues, nullptr);
}

// Lets SIGCONT's handler run, and returns the mask to put back.
sigset_t let_continues_in() {
  const sigset_t continues = continues_only();
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &continues, &before);
  return before;
}

// Whether the terminal has hung up. One poll.
bool terminal_hung_up() {
  pollfd terminal{STDOUT_FILENO, 0, 0};
  return poll(&terminal, 1, 0) == 1 && (terminal.revents & POLLHUP) != 0;
}

// Returns once the program is the foreground job: until then, stops it as the kernel stops a
// background job that changes its terminal (SIGTTOU to its process group), checking again
// once a second where the stop does not take (an orphaned group). Returns at once where SIGTTOU
// was ignored at start, as the kernel would let such a job through. Ends the process with
// status 1 once the terminal hangs up.
void wait_until_foreground() {
  for (;;) {
    const pid_t owner = tcgetpgrp(STDOUT_FILENO);
    if (owner == getpgrp() || prepared().background_unstoppable) {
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

// Resizes curses' screen to the window's, which its next frame repaints, and takes a resize's
// note down; a size that curses cannot hold keeps the last one it could. During a display.
void follow_window_size() {
  (void)take_resize_request();
  winsize size{};
  if (note_window_size(size) && size.ws_row > 0 && size.ws_col > 0 &&
      fits_curses(size.ws_row, size.ws_col) &&
      (std::cmp_not_equal(size.ws_row, LINES) || std::cmp_not_equal(size.ws_col, COLS))) {
    resizeterm(size.ws_row, size.ws_col);
  }
}

// Shows again what the program showed, once it is the foreground job: the display at the
// window's size, or the prompts that follow one.
void come_back(shown_screen was) {
  wait_until_foreground();
  show_again(was);
  if (was == display_screen) {
    follow_window_size();
  }
}

// Ctrl-Z: gives the terminal back, stops as Ctrl-Z's default does, and once continued shows
// again what it showed. Continues are let through meanwhile, so that the shell's modes are read
// again once it is the foreground job.
void stop_for_ctrl_z() {
  const shown_screen was = screen_shown();
  if (was != shell_screen && may_change_terminal()) {
    leave_for_shell(leaving::to_stop);
  }
  const sigset_t before = let_continues_in();
  stop_as_by_default();
  if (was != shell_screen) {
    come_back(was);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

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

void enter_screen_mode() {
  wait_until_foreground();
  hold_continues(true);
  const bool later_display = stdscr != nullptr;
  show_display();
  // The first display takes the size curses found as it started, LINES and COLUMNS included.
  if (later_display) {
    follow_window_size();
  }
}

void leave_display_for_prompts(std::string_view last_frame) {
  restart_transcript(last_frame);
  wait_until_foreground();
  show_prompts_after_display();
  hold_continues(false);
}

void respond_to_signals() {
  // Between displays, the next one takes the window's size as it starts.
  if (take_resize_request()) {
    if (screen_shown() == display_screen) {
      follow_window_size();
    } else {
      note_window_width();
    }
  }
  if (take_stop_request()) {
    stop_for_ctrl_z();
  }
  // Another process group took the terminal (a shell's tcsetpgrp, or a continue that came
  // before the shell gave the terminal back): the program's screen waits until it is back.
  if (screen_shown() != shell_screen && !in_foreground()) {
    come_back(screen_shown());
  }
}

void wait_for_input() {
  const sigset_t noted = noted_for_the_main_flow();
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

bool give_back_terminal() {
  if (terminal_hung_up()) {
    return false;
  }
  note_window_width();
  if (screen_shown() != shell_screen) {
    wait_until_foreground();
  } else if (!in_foreground()) {
    // A background job's last question stands on the shell's lines: nothing to end there.
    return true;
  }
  leave_for_shell(leaving::to_end);
  // A hang-up during the hand-back cut it short.
  return !terminal_hung_up();
}
