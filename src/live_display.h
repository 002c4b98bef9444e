#pragma once

#include "ticker_inputs.h"

// Puts the terminal into screen mode and, once a second, repaints the whole screen with what
// inputs' salary has earned since start_time and since count_from_time, and the time left
// until retire_time. Returns once retire_time has passed, with the passed message still on the
// screen and the shell's line modes back for the next prompts; what was typed during the
// display is discarded. Every call runs in the terminal modes of the first. Only the first
// call in the life of the process initialises the screen library, and from then on SIGQUIT
// and SIGHUP give the terminal back before they end the process.
void run_live_display(const ticker_inputs& inputs);

// Gives the terminal back as it was before the first live display; does nothing if no live
// display has run.
void leave_screen_mode();
