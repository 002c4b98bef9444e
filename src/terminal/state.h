#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

// What the terminal's parts share. The main flow changes it; the ending signals' handler reads
// it, so each part is a single sig_atomic_t or is filled before any handler is installed.

// What the terminal shows, and in which modes.
enum shown_screen : std::sig_atomic_t {
  shell_screen,    // the shell's screen and modes: before the first display, and when stopped
  display_screen,  // the display, in its modes
  prompt_screen,   // the program's screen in the shell's line modes, for the prompts
};
// Set before a screen is entered and after it is left, so that a handler that comes in
// between leaves a screen that may not have been entered yet, never stays on one.
extern volatile std::sig_atomic_t shown;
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
  terminal_string leave;        // cnorm, rmkx, rmcup: cursor visible, keypad off, shell's screen
  terminal_string enter;        // smcup: the program's own screen again after a stop
  terminal_string hide_cursor;  // civis
  terminal_string clear;        // clear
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

// Reads the window's size, and keeps its width in known_width for the handlers; false when the
// terminal does not know it. Main flow.
bool read_window_size(winsize& size);

// Resizes curses' screen to the window's, which its next frame repaints; a size that curses
// cannot hold keeps the last one it could. Main flow, during a display.
void follow_window_size();

// Returns once the program is the foreground job: until then, stops it as the kernel stops a
// background job that changes its terminal (SIGTTOU to its process group), checking again
// once a second where the stop does not take (an orphaned group). Returns at once where SIGTTOU
// was ignored at start, as the kernel would let such a job through. Main flow.
void wait_until_foreground();

// Stops the program as Ctrl-Z's default does, until the shell's fg or bg continues it, with
// Ctrl-Z's handler installed again as install_signal_policy installed it.
void stop_as_by_default();

// Whether curses, which keeps a window's rows and columns in shorts, can hold this size.
bool fits_curses(long height, long width);

// Holds SIGCONT, or lets it through again. Held during a display, whose second's sleep a
// continue would cut short, and whose modes are the program's: its handler reads the shell's
// modes only on the shell's screen. Main flow.
void hold_continues(bool hold);

// Whether the terminal has hung up. One poll.
bool terminal_hung_up();
