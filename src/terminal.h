#pragma once

#include <string_view>

// Everything the program does to its terminal, standard output: the check before the first
// question, the signal policy, screen mode, Ctrl-Z, the foreground and the hand-back at the
// end. It always knows what the terminal shows: the shell's screen in the shell's modes
// (before the first display, and while the program is stopped), the display, or the program's
// screen in the shell's line modes (the prompts that follow a display). It touches the
// terminal only as the foreground job, which the kernel's job control enforces: in the
// background the program stops, as a job that changes its terminal does, and once it is the
// foreground job again it shows again what it showed. An ending signal is answered within
// about a second at every moment: no signal is held while the main flow waits on a write but
// SIGCONT during a display, and the ending handler holds the others only for its own second.
//
// Its parts, in terminal/, from the bottom up; each uses only those above it, and its includes
// show which:
//   signal_sets.h    the signal sets, each named, and the hold for a change a handler reads;
//   prepared.h       what the start check prepares for the others: the description's strings;
//   window_size      the window's size, and its width noted for a handler's line end;
//   terminal_io      the async-signal-safe tools: bounded writes, modes, the line end, the typed
//                    keys discarded, the output's flags and the shell's modes;
//   transcript       the text written back (terminal_refusal, its neighbour, words a refusal);
//   screen_state     which screen is shown, and the five transitions between the screens;
//   signal_policy    the handlers and their installation, and the notes of Ctrl-Z and resizes;
//   start_check      the check before the first question, the only writer of prepared.h;
//   job_control      the policy: when to take the screen, stop, come back and give it back;
//   prompt_streams   the questions' streams on the terminal, which wait as job_control says.

// Before anything is asked: an empty string when the display can be shown, which needs
// standard output to be the program's controlling terminal, with a TERM that curses can load
// and that can clear the screen and move the cursor, and a size that curses can hold (32767
// rows and columns at most, LINES and COLUMNS included); otherwise what is wrong and what to
// do about it, one line without a newline, TERM quoted with its unprintable bytes escaped,
// valid until the next call. On success it also keeps, for the signal policy and the
// hand-back, the terminal's strings that leave and enter screen mode and its modes as the
// shell's (read again each time the program is continued as the foreground job while they are
// in place, so that a job started with & and modes set with stty while it was stopped count),
// and makes standard output blocking until the program exits.
const char* check_terminal();

// Gives every signal whose default action ends the process one handler, unless it was ignored
// when the program started. In the foreground, the handler gives the terminal back as the end
// of input does, discarding the keys typed during a display; SIGINT alone leaves the line
// unended, since the shell writes a newline after a job that SIGINT ended. In the background,
// where the shell owns the terminal, it touches nothing, unless SIGTTOU was ignored at start and
// the program's screen is shown: that it gives back as it took it. Either way it puts the
// output's file flags back. Then it ends the process by the same signal (status 128 + its
// number, a core dump where the signal's default makes one), or, as the first process of a PID
// namespace, which the kernel spares that, exits with 128 + n. Its writes never block: it
// gives the terminal a second at most. Ctrl-Z (SIGTSTP), unless ignored, and resizes are noted
// for respond_to_signals. Call it once, after check_terminal has succeeded and before screen
// mode is entered. Where SIGTTOU was ignored at start, the program cannot stop itself in the
// background, and, as the kernel lets it, draws there.
void install_signal_policy();

// Puts the terminal into screen mode, as the foreground job: initscr (at the first entry only,
// after ending the line the cursor stands on if it is not at a line's start), cbreak, noecho and an
// invisible cursor. Every entry runs in the modes of the first; a later one at the window's size.
// Ends the process with status 1 and a line on standard error, the terminal as it was, when
// curses cannot start (no memory for a window that size).
void enter_screen_mode();

// After a display's last frame: back to the shell's line modes and a visible cursor, the keys
// typed during the display discarded, and the cursor at a line's start for the prompts below.
// last_frame, the frame's text, a line a row, starts the transcript.
void leave_display_for_prompts(std::string_view last_frame);

// Answers the signals noted since the last call. A resize during a display: curses takes the
// window's size, which the next frame is drawn at, unless curses cannot hold it (the last size
// it could stays). Ctrl-Z: gives the terminal back, stops the program as job control expects
// and, once it is continued in the foreground, shows again what it showed: the display (which
// its next frame repaints) or the prompts that follow one (the transcript, written again).
// Then, where another process group owns the terminal while the program's screen is shown,
// stops until it is the foreground job and shows it again. Call it where the program waits:
// after each tick's sleep.
void respond_to_signals();

// Whether a Ctrl-Z or a resize is noted and not yet answered: the tick answers it before it
// sleeps.
bool signals_noted();

// Ends the process with status 1, writing nothing more, once the terminal has hung up (the
// window was closed or the connection dropped while SIGHUP is ignored). One poll: no
// measurable cost.
void end_if_terminal_lost();

// At the end of input: gives the terminal back as the foreground job (the shell's modes, the
// shell's screen and a visible cursor), shows again on the shell's screen what the transcript
// keeps, and ends the cursor's line so that the shell's prompt starts on a line of its own. A
// background job that never showed a display writes nothing. Returns false when the terminal
// has hung up, before or during the hand-back.
bool give_back_terminal();
