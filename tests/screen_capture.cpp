// Runs the program on a pseudo-terminal with a sample set of answers and prints the live
// display as a terminal shows it, for the README and the manual page. The clock starts at a
// fixed instant and runs a thousand times as fast, so the totals have grown when it is taken.
#include <iostream>
#include <string>

#include "answering.h"
#include "frames.h"
#include "program_texts.h"
#include "terminal_session.h"

int main() {
  terminal_session session(
      {.rows = 6, .time_zone = "Europe/London", .faketime = "@2026-12-22 09:30:00 x1000"});
  if (!type_answers(session, "85000", "2055-06-30", "2026-01-01") || !session.wait_until([&] {
        const std::optional<totals> now = frame_totals(session);
        return now && now->since_start >= 2.5 && session.row(3).ends_with(" seconds");
      })) {
    std::cerr << "no display came:\n" << session.screen();
    return 1;
  }
  for (int row = 0; row < 4; ++row) {
    std::cout << session.row(row) << '\n';
  }
  return 0;
}
