#pragma once

#include <termios.h>

#include "state.h"

// Giving the terminal back, and the writes and modes it is made of. Every function here is
// async-signal-safe.

// Whether the program's process group owns the terminal, its controlling one.
bool in_foreground();

// Whether the program may change the terminal now: as the foreground job, or, where SIGTTOU was
// ignored at start, as the background job that took it for its screen.
bool may_change_terminal();

// Reads the terminal's modes as the shell's, the ones every way out gives back; false, the last
// ones kept, when they cannot be read. Call it only where the program has not changed them:
// at start, and once continued as the foreground job while the shell's screen is shown.
bool read_shell_modes();

// The shell's modes last read: whole, even for a handler that interrupts a reading.
const termios& shell_modes();

// Sets the terminal's modes, going on after a signal interrupts.
void set_modes(const termios& modes);

// Puts standard output's file status flags back as the program found them.
void put_back_output_flags();

// For an ending handler: from now on, no write waits for the terminal longer than a second in
// all, and a terminal whose output is stopped (Ctrl-S) makes writes give up instead of block.
void bound_writes();

// Writes one prepared string whole, as write_to_terminal does.
void write_string(const terminal_string& string);

// Ends the line the cursor stands on, and does nothing when it stands at a line's start. The
// width is the last the main flow read (known_width), or the description's.
void end_partial_line();

// Why the program's screen is left: Ctrl-Z, which keeps what the transcript holds for fg; an
// end; or an end by SIGINT, after which the shell ends the line itself.
enum class leaving { to_stop, to_end, to_end_by_sigint };

// Gives the terminal back: from the display or the prompts, the keys typed during a display
// discarded, the shell's screen and a visible cursor, and for an end what the transcript keeps
// written again where the terminal has a screen of its own; the line ended but after SIGINT;
// then the shell's modes, last, so that a signal key typed meanwhile discards none of it. In the
// background (SIGTTOU ignored), where the shell reads the terminal meanwhile, the shell's modes
// come first, in one change, and the keys are the shell's. From the shell's screen: for an end,
// its modes and the line ended. Only where may_change_terminal holds.
void leave_program_screen(leaving why);

// From the display to the prompts that follow it, once curses has put its own modes back: the
// shell's modes, the keys typed during the display discarded, the cursor at a line's start.
void show_on_prompt_screen();
