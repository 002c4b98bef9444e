#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

#include "prepared.h"

// The async-signal-safe tools that the handlers and the main flow share to touch the terminal,
// standard output: writes with a bounded wait, modes set with EINTR retried, the line end, the
// typed keys discarded, the output's file flags, and the shell's modes as last read.

// Whether the program's process group owns the terminal, its controlling one.
bool in_foreground();

// Reads the terminal's modes as the shell's, the ones every way out gives back; false, the last
// ones kept, when they cannot be read. Call it only while the shell's modes are in place: at
// start, and from the continue handler.
bool read_shell_modes();

// The shell's modes last read: whole, even for a handler that interrupts a reading.
const termios& shell_modes();

// Sets the terminal's modes, going on after a signal interrupts.
void set_modes(const termios& modes);

// Discards what was typed and not yet read: keys typed during a display are not commands for
// the shell, nor answers.
void discard_typed_keys();

// Makes standard output blocking, which a parent may have left it not (curses would spin on its
// writes), and puts its file status flags back as found however the program exits normally.
// Once, at start.
void make_output_blocking();

// Puts standard output's file status flags back as the program found them. Its open file is the
// shell's too.
void put_back_output_flags();

// For an ending handler: from now on, no write waits for the terminal longer than a second in
// all, and a terminal whose output is stopped (Ctrl-S) makes writes give up instead of block.
void bound_writes();

// Writes bytes to standard output whole, going on after a signal interrupts; returns how many
// were written before an error, or before an ending handler's second ran out.
std::size_t write_to_terminal(std::string_view bytes);

// Writes one prepared string whole, as write_to_terminal does.
void write_string(const terminal_string& string);

// Ends the line the cursor stands on, and does nothing when it stands at a line's start. The
// width is the one last noted (noted_width), or the description's.
void end_partial_line();
