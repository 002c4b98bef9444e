#pragma once

// Everything the program does to its terminal, standard output: the check before the first
// question, the signal policy, screen mode and the hand-back at the end.

// Before anything is asked: an empty string when the display can be shown, which needs
// standard output to be a terminal whose TERM names a description that curses can load and
// that can clear the screen and move the cursor; otherwise what is wrong and what to do about
// it, one line without a newline, valid until the next call. On success it also keeps, for the
// signal policy and the hand-back, the bytes that leave screen mode and the terminal's modes as
// they are now.
const char* check_terminal();

// Gives every signal whose default action ends the process one handler, unless it was ignored
// when the program started: the handler gives the terminal back as check_terminal found it,
// ends the line that the cursor stands on, then ends the process by the same signal (status
// 128 + its number, a core dump where the signal's default makes one). Call it once, after
// check_terminal has succeeded and before screen mode is entered.
void install_signal_policy();

// Puts the terminal into screen mode: initscr (at the first entry only), cbreak, noecho and an
// invisible cursor. Every entry runs in the modes of the first. A signal that arrives while
// the modes change is held until they have, so it always finds a terminal in a known state.
void enter_screen_mode();

// After a display's last frame: back to the shell's line modes and a visible cursor for the
// prompts that are written below it, with the keys typed during the display discarded. The
// screen as the display leaves it starts the transcript.
void leave_display_for_prompts();

// Ends the process with status 1, writing nothing more, once the terminal has hung up (the
// window was closed or the connection dropped while SIGHUP is ignored). One poll: no
// measurable cost.
void end_if_terminal_lost();

// At the end of input: gives the terminal back, then shows again on the shell's screen what
// the last display left and the prompts written below it, and ends the cursor's line so that
// the shell's prompt starts on a line of its own. Returns false, having written nothing, when
// the terminal has hung up.
bool give_back_terminal();
