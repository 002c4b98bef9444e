#pragma once

#include "answering.h"
#include "program_texts.h"
#include "terminal_session.h"

// Displays that several terminal tests run, and what they show.

// The display that a salary of one per second shows on the frozen clock, counting from a day
// back and retiring ten years and a day ahead.
inline bool shows_the_ten_year_display(terminal_session& session) {
  return session.wait_for_screen({
      "Earnings since program start: $0.00",
      "Earnings since target date: $86400.00",
      "Time remaining: 10 years, 0 months, 1 days",
      "0 hours, 0 minutes, 0 seconds",
  });
}

// Runs a display that ends at once on a past retirement date; the next salary prompt then
// waits for its answer.
inline bool reach_a_prompt_after_a_display(terminal_session& session) {
  return type_answers(session, "1", "2030-01-01", "2030-01-01") &&
         session.wait_for_text(passed_line) && session.wait_for_prompt(salary_prompt) &&
         session.wait_for_read();
}
