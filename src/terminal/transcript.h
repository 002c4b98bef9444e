#pragma once

#include <string_view>

// What the terminal shows of the program since its last display ended: that display's last
// frame, then the prompts, each followed by the answer read after it as the terminal echoes
// it (an answer pasted ahead was echoed earlier, but is shown in its place). It lives in a fixed
// buffer, so that a signal handler can write it back, and every change holds all signals
// while it is made. What is kept is the longest end of it that starts a line and fits 64 KiB:
// the oldest lines are dropped, and a line longer than 64 KiB goes whole, with all before it.

// Starts the transcript again with text, a display's last frame (empty: nothing yet).
void restart_transcript(std::string_view text);

// Adds bytes that the program wrote to the terminal.
void add_output_to_transcript(std::string_view bytes);

// Adds input that the terminal echoed, as it showed it: printable characters of the character
// set that LC_CTYPE names (UTF-8, Latin-1, ...), tabs and newlines as they are, other control
// characters as ^X (^[ for Esc, ^? for Del), and as '?' each byte of anything else: malformed
// or cut sequences, C1 controls, and the characters that reorder or hide text: the format
// characters (Cf), the line and paragraph separators (Zl, Zp) and the bidirectional controls
// of the Unicode database the build read (format_characters.h). Never the raw bytes
// of what could drive the terminal or change how a line reads.
void add_echo_to_transcript(std::string_view bytes);

// The transcript as it stands; valid until it next changes.
std::string_view transcript();
