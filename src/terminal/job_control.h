#pragma once

// What job control gives the prompts' streams: the wait before each read. The rest of its face
// (entering and leaving screen mode, answering Ctrl-Z and resizes, the end) is in terminal.h.
// Main flow, all of it.

// Waits until standard input can be read, has ended or has failed, answering signals as
// respond_to_signals does meanwhile; ends the process with status 1, writing nothing more,
// once the terminal hangs up, whatever standard input is. Returns at once where standard input
// is the terminal and another process group has it: the read then stops the program, as it
// stops any reader there. Call it before each read.
void wait_for_input();
