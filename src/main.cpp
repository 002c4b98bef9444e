#include <cstdio>

#include "live_display.h"
#include "prompt_cycle.h"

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
        leave_screen_mode();
        std::putchar('\n');
        return 0;
    }
  }
}
