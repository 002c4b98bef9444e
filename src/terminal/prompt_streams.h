#pragma once

#include <cstdio>

// Standard input for the prompts: reads descriptor 0 as stdin would, but waits for it as
// wait_for_input does, non-blocking or not, and keeps in the transcript what the terminal
// echoes of it. Opened once; never closed.
std::FILE* open_prompt_input();

// Standard output for the prompts: writes descriptor 1 as stdout would, and keeps what it
// writes in the transcript; after an echoed line that did not end (Ctrl-D on a half-typed
// answer), it ends that line first. Opened once; never closed.
std::FILE* open_prompt_output();
