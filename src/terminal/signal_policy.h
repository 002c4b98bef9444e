#pragma once

// What the signal policy (install_signal_policy and signals_noted, in terminal.h) gives the
// other parts.

// Stops the program as Ctrl-Z's default does, until the shell's fg or bg continues it, with
// Ctrl-Z's handler installed again as install_signal_policy installed it. Main flow.
void stop_as_by_default();

// Whether a Ctrl-Z has been noted since the last call, which takes the note down. Main flow.
bool take_stop_request();

// Whether a resize has been noted since the last call, which takes the note down. Main flow.
bool take_resize_request();
