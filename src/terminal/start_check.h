#pragma once

#include <sys/ioctl.h>

// What the start check (check_terminal, in terminal.h) gives the other parts: the sizes that
// curses can hold, and the window's size as the main flow reads it.

// Whether curses, which keeps a window's rows and columns in shorts, can hold this size.
bool fits_curses(long height, long width);

// Reads the window's size, and keeps its width in known_width for the handlers; false when the
// terminal does not know it. Main flow.
bool read_window_size(winsize& size);
