#pragma once

// The lines that refuse a terminal before the first question, for standard error: what is
// wrong and what to do about it, without a newline. Each is valid until the next call.

// TERM as a refusal can show it, on one line with no byte that the terminal would act on:
// printable ASCII as it is but the backslash, every other byte as \xNN, and only the first 64
// bytes, followed by "..." when there are more.
const char* quoted_term(const char* term);

// Why setupterm refused TERM, from the error it reported: -1 no database (or a TERM longer
// than the 512 bytes curses reads, which it reports so too), 0 a type it does not know or a
// generic one that says too little, 1 a hardcopy terminal.
const char* term_refusal(const char* term, int setupterm_error);

// A type that curses can load but that cannot clear the screen and move the cursor.
const char* drawing_refusal(const char* term);
