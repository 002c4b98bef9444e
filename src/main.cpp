/*
 * Checks the terminal, then alternates between asking for answers and running the display on them
 * until the input ends or fails. A refused answer simply starts another cycle; the two final
 * outcomes hand the terminal back before the process exits.
 */
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "live_display.h"
#include "prompt_cycle.h"
#include "terminal.h"
#include "terminal/prompt_streams.h"

int main() {
  // The character set the terminal echoes answers in, for the text written back at the end;
  // numbers stay in the C locale's form, '.' and all.
  (void)std::setlocale(LC_CTYPE, "");
  if (const char* const refusal = check_terminal(); *refusal != '\0') {
    std::fprintf(stderr, "salary-ticker: %s\n", refusal);
    return 1;
  }
  // Must follow the check, which saves the strings and modes that the ending handler writes back.
  install_signal_policy();
  std::FILE* const in = open_prompt_input();
  std::FILE* const out = open_prompt_output();
  if (in == nullptr || out == nullptr) {
    std::fprintf(stderr, "salary-ticker: cannot open standard input and output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  for (;;) {
    const prompt_result answers = read_ticker_inputs(in, out);
    switch (answers.outcome) {
      case prompt_outcome::accepted:
        run_live_display(answers.inputs);
        break;
      case prompt_outcome::refused:
        break;
      case prompt_outcome::end_of_input:
        std::fflush(out);
        // A terminal that has hung up turns even a normal end of input into status 1.
        return give_back_terminal() ? 0 : 1;
      case prompt_outcome::read_error:
        std::fflush(out);
        // The message waits for the hand-back so that it lands on the shell's screen; read_errno
        // still holds the cause, whatever these calls do to errno.
        if (give_back_terminal()) {
          std::fprintf(stderr, "salary-ticker: cannot read standard input: %s\n",
                       std::strerror(answers.read_errno));
        }
        return 1;
    }
  }
}
