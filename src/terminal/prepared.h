#pragma once

#include <termios.h>

#include <cstddef>

// What the start check prepares for the handlers and the main flow: check_terminal alone writes
// it, before any handler is installed, and nothing changes it after.

// A capability's bytes as tputs writes them, padding included.
struct terminal_string {
  const char* bytes;
  std::size_t length;
};

struct prepared_terminal {
  terminal_string leave;  // cnorm, rmkx, rmcup: cursor visible, keypad off, shell's screen
  terminal_string enter;  // smcup: the program's own screen again after a stop
  // sc, where the terminal has a screen of its own (empty elsewhere): written before each
  // switch to it, so that leaving restores the cursor where the shell left it even when the
  // switch, and the cursor it saves, never reached the terminal.
  terminal_string before_enter;
  terminal_string hide_cursor;           // civis
  terminal_string clear;                 // clear
  terminal_string clear_to_end_of_line;  // el
  // The description can switch to a screen of the program's own and back (rmcup), so leaving
  // screen mode shows the shell's screen as it was before the first display.
  bool has_own_screen;
  bool wraps_at_margin;  // am
  bool wrap_waits;       // xenl: a character in the last column leaves the cursor there
  int default_width;     // cols: the width when the window's size is unknown
  // SIGTTOU was ignored when the program started: the kernel lets a background job change
  // the terminal then, and the program cannot stop itself as a background job either.
  bool background_unstoppable;
};

// What check_terminal prepared; all zero before it has succeeded.
const prepared_terminal& prepared();
