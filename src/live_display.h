#pragma once

#include "ticker_inputs.h"

// Puts the terminal into screen mode and, once a second, repaints the whole screen with what
// inputs' salary has earned since start_time and since count_from_time, and the time left
// until retire_time. Returns once retire_time has passed, with the passed message still on the
// screen and the shell's line modes back for the next prompts; what was typed during the
// display is discarded. Every call runs in the terminal modes of the first. Ends the process
// with status 1 if the terminal hangs up during the display.
void run_live_display(const ticker_inputs& inputs);
