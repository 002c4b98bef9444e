// The check before the first question, and what it prepares. The rule here: it runs once,
// before any handler is installed, so it may allocate and load the terminal's description;
// whatever a handler will need of the description is prepared here, the only writer of it.
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "prepared.h"
#include "terminal.h"
#include "terminal_io.h"
#include "terminal_refusal.h"
#include "window_size.h"

namespace {

prepared_terminal filled{};

// tigetstr returns (char *)-1 for a name that is not a string capability.
bool has_capability(const char* name) {
  const char* value = tigetstr(name);
  // cppcheck-suppress intToPointerCast ; curses' own marker, compared, never read through
  return value != nullptr && value != reinterpret_cast<const char*>(-1);  // NOLINT: curses' -1
}

// tputs writes through a function of one character, with no room for a context: the strings
// are put in one block, sized by a first pass that only counts.
char* strings_block = nullptr;
std::size_t strings_length = 0;

int put_string_byte(int c) {
  if (strings_block != nullptr) {
    strings_block[strings_length] = static_cast<char>(c);
  }
  ++strings_length;
  return c;
}

terminal_string put_capabilities(std::initializer_list<const char*> names) {
  const std::size_t start = strings_length;
  for (const char* name : names) {
    if (has_capability(name)) {
      tputs(tigetstr(name), 1, put_string_byte);
    }
  }
  return {strings_block == nullptr ? nullptr : strings_block + start, strings_length - start};
}

// Keeps the strings the handlers write, however long the description makes them; false when
// there is no memory for them.
bool prepare_strings() {
  for (;;) {
    strings_length = 0;
    filled.leave = put_capabilities({"cnorm", "rmkx", "rmcup"});
    filled.enter = put_capabilities({"smcup"});
    filled.before_enter = has_capability("smcup") ? put_capabilities({"sc"}) : terminal_string{};
    filled.hide_cursor = put_capabilities({"civis"});
    filled.clear = put_capabilities({"clear"});
    filled.clear_to_end_of_line = put_capabilities({"el"});
    if (strings_block != nullptr) {
      break;
    }
    // Kept for the life of the process.
    strings_block = static_cast<char*>(std::malloc(std::max<std::size_t>(strings_length, 1)));
    if (strings_block == nullptr) {
      return false;
    }
  }
  filled.has_own_screen = has_capability("rmcup");
  filled.wraps_at_margin = tigetflag("am") > 0;
  filled.wrap_waits = tigetflag("xenl") > 0;
  filled.default_width = tigetnum("cols");
  return true;
}

// A number of rows or columns given in the environment (LINES, COLUMNS), which curses takes
// over the window's own; 0 when none is given.
long size_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return 0;
  }
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return *end == '\0' && number > 0 ? number : 0;
}

// Whether curses can hold the size it will take: LINES and COLUMNS if given, else the
// window's, else, where the window's size is unknown, the description's lines and cols.
bool size_fits_curses(long description_height, long description_width) {
  winsize size{};
  const bool known = read_window_size(size);
  const auto chosen = [](long from_environment, long from_window, long from_description) {
    if (from_environment > 0) {
      return from_environment;
    }
    return from_window > 0 ? from_window : from_description;
  };
  return fits_curses(
      chosen(size_from_environment("LINES"), known ? size.ws_row : 0, description_height),
      chosen(size_from_environment("COLUMNS"), known ? size.ws_col : 0, description_width));
}

// SIGTTOU ignored when the program started, which install_signal_policy leaves as it is.
bool sigttou_ignored() {
  struct sigaction on_output_from_background = {};
  return sigaction(SIGTTOU, nullptr, &on_output_from_background) == 0 &&
         on_output_from_background.sa_handler == SIG_IGN;
}

}  // namespace

const prepared_terminal& prepared() {
  return filled;
}

const char* check_terminal() {
  if (isatty(STDOUT_FILENO) == 0) {
    return "standard output is not a terminal; run salary-ticker with its output on a "
           "terminal, not a file or a pipe";
  }
  if (tcgetpgrp(STDOUT_FILENO) < 0) {
    return "standard output's terminal is not this program's controlling terminal, so Ctrl-C "
           "there could not end it; run salary-ticker from that terminal's own shell";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set; set it to this terminal's type, for example TERM=xterm-256color";
  }
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    return term_refusal(term, error);
  }
  const bool can_draw = has_capability("clear") && has_capability("cup");
  const bool prepared_strings = prepare_strings();
  const long description_height = tigetnum("lines");
  del_curterm(cur_term);
  if (!can_draw) {
    return drawing_refusal(term);
  }
  if (!prepared_strings) {
    return "not enough memory for the terminal's description";
  }
  if (!size_fits_curses(description_height, filled.default_width)) {
    return "the window, or LINES or COLUMNS, is more than 32767 rows or columns, larger than "
           "curses can draw; make it smaller";
  }
  note_window_width();
  if (!read_shell_modes()) {
    return "cannot read the terminal's modes; run salary-ticker on a terminal";
  }
  filled.background_unstoppable = sigttou_ignored();
  // A non-blocking terminal, which a parent may leave behind, would make curses spin on its
  // writes: the program waits for its terminal instead.
  make_output_blocking();
  return "";
}
