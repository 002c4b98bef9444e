#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

// The data the terminal's parts share, and nothing else: each part's functions are in its own
// header. The main flow changes it; the handlers read it, so each part is a single
// sig_atomic_t or is filled before any handler is installed.

// What the terminal shows, and in which modes.
enum shown_screen : std::sig_atomic_t {
  shell_screen,    // the shell's screen and modes: before the first display, and when stopped
  display_screen,  // the display, in its modes
  prompt_screen,   // the program's screen in the shell's line modes, for the prompts
};
// Set before a screen is entered and after it is left, so that a handler that comes in
// between leaves a screen that may not have been entered yet, never stays on one.
extern volatile std::sig_atomic_t shown;
// Whether the terminal is in the shell's modes as the program found them, on the shell's
// screen: the only time its modes may be read again as the shell's. Cleared before the first
// step that enters a screen or changes the modes, set only once the last step that gives them
// back is done; `shown` is set earlier on the way out, so this is the continue handler's.
extern volatile std::sig_atomic_t shell_modes_in_place;
// The window's width in columns as the main flow last read it, for a handler's line end; 0
// when unknown.
extern volatile std::sig_atomic_t known_width;
// Set by Ctrl-Z and by a resize, for respond_to_signals.
extern volatile std::sig_atomic_t stop_asked;
extern volatile std::sig_atomic_t resize_asked;

// A capability's bytes as tputs writes them, padding included.
struct terminal_string {
  const char* bytes;
  std::size_t length;
};

// What the handlers and the main flow need of the description and the modes, filled by
// check_terminal before any handler is installed.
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
  bool wraps_at_margin;   // am
  bool wrap_waits;        // xenl: a character in the last column leaves the cursor there
  int default_width;      // cols: the width when the window's size is unknown
  termios display_modes;  // those of the first display
  // SIGTTOU was ignored when the program started: the kernel lets a background job change
  // the terminal then, and the program cannot stop itself as a background job either.
  bool background_unstoppable;
};
extern prepared_terminal prepared;

// Standard output's file status flags as the program found them, or -1. Its open file is the
// shell's too: a flag the program changes is put back before it ends.
extern int output_flags;
