#pragma once

#include <cstdio>

#include "ticker_inputs.h"

enum class prompt_outcome {
  accepted,      // every field of the record is filled
  refused,       // an answer was refused and its message written; ask again
  end_of_input,  // the input ended before the last answer; nothing more can be asked
  read_error,    // reading the input failed; nothing more can be read
};

struct prompt_result {
  prompt_outcome outcome;
  ticker_inputs inputs;  // meaningful only when outcome is accepted
  int read_errno;        // the errno of the failed read, only when outcome is read_error
};

// One prompt cycle: writes the greeting and the three questions to out, each flushed before
// its answer is read from in, and converts the answers. A salary that is not a finite number
// (or is 1024 characters long or more, which is refused in bounded memory) or a date that does
// not match YEAR-MONTH-DAY (a number beyond 32 bits included) writes its refusal line and
// discards the rest of the input line, and reports end_of_input if the input ends before that
// line does; a date that cannot be converted writes
// "Invalid date entered." and keeps the rest of the line. A read that fails (not one that ends
// the input) is reported as read_error, with nothing more written.
prompt_result read_ticker_inputs(std::FILE* in, std::FILE* out);
