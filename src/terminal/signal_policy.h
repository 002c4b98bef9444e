#pragma once

// What the signal policy (install_signal_policy, in terminal.h) gives the other parts.

// Stops the program as Ctrl-Z's default does, until the shell's fg or bg continues it, with
// Ctrl-Z's handler installed again as install_signal_policy installed it. Main flow.
void stop_as_by_default();
