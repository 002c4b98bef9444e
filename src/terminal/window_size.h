#pragma once

#include <sys/ioctl.h>

// The window's size: read as the terminal gives it, and its width noted for a handler's line
// end, which cannot ask the terminal itself mid-write.

// Reads the window's size; false when the terminal does not know it. Async-signal-safe.
bool read_window_size(winsize& size);

// Reads the window's size as read_window_size does and, where it is known, notes its width for
// noted_width. Main flow.
bool note_window_size(winsize& size);

// note_window_size, for a caller that needs only the width noted. Main flow.
void note_window_width();

// The window's width in columns as the main flow last noted it; 0 while none is known.
// Async-signal-safe.
int noted_width();

// Whether curses, which keeps a window's rows and columns in shorts, can hold this size.
bool fits_curses(long height, long width);
