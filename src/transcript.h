#pragma once

#include <cstdio>
#include <string_view>

// Standard input for the prompts: reads descriptor 0 as stdin would, and keeps what the
// terminal echoes of it (what is read while descriptor 0 is the terminal of descriptor 1 with
// echo on) in the transcript. Opened once; never closed.
std::FILE* open_transcribed_input();

// Standard output for the prompts: writes descriptor 1 as stdout would, and keeps what it
// writes in the transcript. Opened once; never closed.
std::FILE* open_transcribed_output();

// Empties the transcript, before a display's text is added as the first thing it shows.
void restart_transcript();

// What the terminal shows of the program since the transcript last restarted: the display's
// text, then the prompts and the answers as echoed. Only its last 64 KiB are kept, cut at a
// line's start. Valid until the transcript next changes.
std::string_view transcript();

// Whether the terminal's cursor stands at the start of a line after everything the prompts
// have written and the terminal has echoed; true before anything has been.
bool transcript_at_line_start();

// Appends bytes to the transcript as if they had gone to the terminal.
void add_to_transcript(std::string_view bytes);
