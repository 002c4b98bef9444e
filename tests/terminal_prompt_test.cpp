#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

// Frozen, so nothing the program shows depends on when the test runs.
constexpr const char* frozen_clock = "2030-01-02 00:00:00";

TEST(terminal_prompts, greet_and_wait_for_the_salary) {
  terminal_session session({.faketime = frozen_clock});
  EXPECT_TRUE(session.wait_for_screen({greeting_line_1, greeting_line_2, trimmed(salary_prompt)}))
      << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
}

TEST(terminal_prompts, echo_each_answer_under_its_prompt) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
  EXPECT_TRUE(
      session.wait_for_screen({greeting_line_1, greeting_line_2,
                               std::string(salary_prompt) + "31557600", trimmed(retire_prompt)}))
      << session.screen();
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01"));
  EXPECT_TRUE(session.wait_for_screen(
      {greeting_line_1, greeting_line_2, std::string(salary_prompt) + "31557600",
       std::string(retire_prompt) + "2040-01-01", trimmed(count_from_prompt)}))
      << session.screen();
}

struct refusal_row {
  const char* name;
  std::vector<const char*> answers;  // typed at the prompts in order
  std::vector<std::string> screen;   // everything on the screen once the greeting returns
};

TEST(terminal_prompts, refuse_an_answer_then_greet_again) {
  const std::string salary_row = salary_prompt;
  const std::string retire_row = retire_prompt;
  const std::string count_row = count_from_prompt;
  const refusal_row rows[] = {
      {"salary is not a number",
       {"abc"},
       {greeting_line_1, greeting_line_2, salary_row + "abc", invalid_salary_line, greeting_line_1,
        greeting_line_2, trimmed(salary_prompt)}},
      {"salary is not finite",
       {"1e999"},
       {greeting_line_1, greeting_line_2, salary_row + "1e999", invalid_salary_line,
        greeting_line_1, greeting_line_2, trimmed(salary_prompt)}},
      {"date with slashes",
       {"100", "2030/01/01"},
       {greeting_line_1, greeting_line_2, salary_row + "100", retire_row + "2030/01/01",
        invalid_date_line, greeting_line_1, greeting_line_2, trimmed(salary_prompt)}},
      {"both dates refused by the conversion",
       {"100", "2147483647-1-2147483647", "2147483647-1-2147483647"},
       {greeting_line_1, greeting_line_2, salary_row + "100",
        retire_row + "2147483647-1-2147483647", count_row + "2147483647-1-2147483647",
        invalid_date_line, greeting_line_1, greeting_line_2, trimmed(salary_prompt)}},
      {"year beyond 32 bits",
       {"100", "2030-01-01", "4294967296-01-01"},
       {greeting_line_1, greeting_line_2, salary_row + "100", retire_row + "2030-01-01",
        count_row + "4294967296-01-01", invalid_date_line, greeting_line_1, greeting_line_2,
        trimmed(salary_prompt)}},
  };
  const char* prompts[] = {salary_prompt, retire_prompt, count_from_prompt};
  for (const refusal_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session({.faketime = frozen_clock});
    for (std::size_t i = 0; i < r.answers.size(); ++i) {
      ASSERT_TRUE(session.answer(prompts[i], r.answers[i])) << session.screen();
    }
    EXPECT_TRUE(session.wait_for_screen(r.screen)) << session.screen();
    EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  }
}

TEST(terminal_prompts, ask_again_after_a_refusal_and_then_run) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(session.answer(salary_prompt, "abc"));
  ASSERT_TRUE(session.wait_for_text(invalid_salary_line));
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(1) == "Earnings since target date: $86400.00";
  })) << session.screen();
}

struct end_of_input_row {
  const char* name;
  std::vector<const char*> answers;  // typed before Ctrl-D
  input_source standard_input;
};

TEST(terminal_prompts, end_of_input_ends_the_program_with_status_0) {
  const end_of_input_row rows[] = {
      {"Ctrl-D at the salary", {}, input_source::terminal},
      {"Ctrl-D at the retirement date", {"100"}, input_source::terminal},
      {"Ctrl-D at the count-from date", {"100", "2040-01-01"}, input_source::terminal},
      {"standard input is /dev/null", {}, input_source::dev_null},
  };
  const char* prompts[] = {salary_prompt, retire_prompt, count_from_prompt};
  for (const end_of_input_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session({.faketime = frozen_clock, .standard_input = r.standard_input});
    for (std::size_t i = 0; i < r.answers.size(); ++i) {
      ASSERT_TRUE(session.answer(prompts[i], r.answers[i])) << session.screen();
    }
    if (r.standard_input == input_source::terminal) {
      ASSERT_TRUE(session.wait_for_prompt(prompts[r.answers.size()])) << session.screen();
      session.type("\x04");
    }
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << session.screen();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // The closing newline leaves the shell's prompt on a line of its own.
    EXPECT_EQ(session.cursor().col, 0) << session.screen();
    EXPECT_EQ(session.row(session.cursor().row - 1).rfind(trimmed(prompts[r.answers.size()]), 0),
              0U)
        << session.screen();
  }
}

}  // namespace

struct unreadable_input_row {
  const char* name;
  input_source standard_input;
  const char* message;
};

// As `salary-ticker <&-`, `salary-ticker 0>/dev/null` and `salary-ticker < /` would run it.
TEST(terminal_prompts, an_input_that_cannot_be_read_ends_the_program_with_status_1) {
  const unreadable_input_row rows[] = {
      {"standard input closed", input_source::closed,
       "salary-ticker: cannot read standard input: Bad file descriptor"},
      {"standard input open for writing only", input_source::write_only,
       "salary-ticker: cannot read standard input: Bad file descriptor"},
      {"standard input is a directory", input_source::directory,
       "salary-ticker: cannot read standard input: Is a directory"},
  };
  for (const unreadable_input_row& r : rows) {
    SCOPED_TRACE(r.name);
    // On the real clock: libfaketime opens files of its own, and the first would become a
    // closed standard input.
    terminal_session session({.standard_input = r.standard_input});
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    // One greeting and prompt, the newline that ends the prompt's line, the message: no cycles.
    EXPECT_EQ(session.rows(), (std::vector<std::string>{greeting_line_1,
                                                        greeting_line_2,
                                                        trimmed(salary_prompt),
                                                        r.message,
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        ""}))
        << session.screen();
  }
}
