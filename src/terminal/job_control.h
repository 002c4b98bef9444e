#pragma once

// What job control (respond_to_signals and the waits, in terminal.h) gives screen mode. Main
// flow, all of it.

// Resizes curses' screen to the window's, which its next frame repaints; a size that curses
// cannot hold keeps the last one it could. During a display.
void follow_window_size();

// Returns once the program is the foreground job: until then, stops it as the kernel stops a
// background job that changes its terminal (SIGTTOU to its process group), checking again
// once a second where the stop does not take (an orphaned group). Returns at once where SIGTTOU
// was ignored at start, as the kernel would let such a job through.
void wait_until_foreground();

// Holds SIGCONT, or lets it through again. Held during a display, whose second's sleep a
// continue would cut short, and whose modes are the program's: its handler reads the shell's
// modes only on the shell's screen.
void hold_continues(bool hold);

// Whether the terminal has hung up. One poll.
bool terminal_hung_up();
