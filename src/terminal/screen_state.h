#pragma once

#include <csignal>

// Which screen the terminal shows, and the five transitions between the screens: the only
// code that changes either. The main flow runs each transition as the foreground job (job
// control decides when); a handler reads the state, and the ending handler runs the leave.

// What the terminal shows.
enum shown_screen : std::sig_atomic_t {
  shell_screen,    // the shell's screen: before the first display, and when stopped
  display_screen,  // the display, in its modes
  prompt_screen,   // the program's screen in the shell's line modes, for the prompts
};

// The screen that a handler may have to leave: set before the first byte that switches to a
// screen, and back to shell_screen once the bytes that switch back are written, before the last
// steps of a leave. Async-signal-safe.
shown_screen screen_shown();

// Whether the terminal is in the shell's modes as the program found them, on the shell's
// screen: the only time its modes may be read again as the shell's. False from the first step
// of an entry, true again only once the last step of a leave is done. Async-signal-safe.
bool shell_modes_in_place();

// Whether the program may change the terminal now: as the foreground job, or, where SIGTTOU
// was ignored at start, as the background job that took it for its screen. Async-signal-safe.
bool may_change_terminal();

// 1. The display entered, from the shell's screen or the prompts that follow a display: at the
// first entry, the cursor's line ended and curses started (initscr); every entry in the first
// one's modes, cbreak, noecho and an invisible cursor. Ends the process with status 1 and a
// line on standard error, the terminal as it was, when curses cannot start (no memory for a
// window that size), or when the terminal is gone before the display's modes can be read.
void show_display();

// 2. The display left for the prompts that follow it: the shell's modes, a visible cursor, the
// keys typed during the display discarded, the cursor at a line's start.
void show_prompts_after_display();

// Why the program's screen is left: Ctrl-Z, which keeps what the transcript holds for fg; an
// end; or an end by SIGINT, after which the shell ends the line itself.
enum class leaving { to_stop, to_end, to_end_by_sigint };

// 3. The terminal given back to the shell: from the display or the prompts, the keys typed
// during a display discarded, the shell's screen and a visible cursor, and for an end what the
// transcript keeps written again where the terminal has a screen of its own; the line ended but
// after SIGINT; then the shell's modes, last, so that a signal key typed meanwhile discards none
// of it. In the background (SIGTTOU ignored), where the shell reads the terminal meanwhile, the
// shell's modes come first, in one change, and the keys are the shell's. From the shell's screen:
// for an end, its modes and the line ended. Only where may_change_terminal holds.
// Async-signal-safe.
void leave_for_shell(leaving why);

// 4. After a stop, what was shown before it shown again, as the foreground job: the display in
// its modes (which its next frame repaints), or the prompts that follow one (the transcript,
// written again on a cleared screen).
void show_again(shown_screen was);

// 5. The end of a run whose display could not start: the shell's screen, which was never left,
// the program's own line on standard error, and status 1.
[[noreturn]] void end_without_display(const char* why);
