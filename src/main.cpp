#include <cstdio>
#include <cstring>

#include "live_display.h"
#include "prompt_cycle.h"

namespace {

// No more answers can come: give the terminal back as it was, and end the line that the last
// prompt stands on, so that the shell's prompt starts on a line of its own.
void stop_asking() {
  leave_screen_mode();
  std::putchar('\n');
  std::fflush(stdout);
}

}  // namespace

int main() {
  for (;;) {
    const prompt_result answers = read_ticker_inputs(stdin, stdout);
    switch (answers.outcome) {
      case prompt_outcome::accepted:
        run_live_display(answers.inputs);
        break;
      case prompt_outcome::refused:
        break;
      case prompt_outcome::end_of_input:
        stop_asking();
        return 0;
      case prompt_outcome::read_error:
        stop_asking();
        std::fprintf(stderr, "salary-ticker: cannot read standard input: %s\n",
                     std::strerror(answers.read_errno));
        return 1;
    }
  }
}
