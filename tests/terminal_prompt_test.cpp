#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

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

std::vector<refusal_row> refusal_rows() {
  const std::string salary_row = salary_prompt;
  const std::string retire_row = retire_prompt;
  const std::string count_row = count_from_prompt;
  return {
      {"salary_is_not_a_number",
       {"abc"},
       {greeting_line_1, greeting_line_2, salary_row + "abc", invalid_salary_line, greeting_line_1,
        greeting_line_2, trimmed(salary_prompt)}},
      {"salary_is_a_lone_plus_sign",
       {"+"},
       {greeting_line_1, greeting_line_2, salary_row + "+", invalid_salary_line, greeting_line_1,
        greeting_line_2, trimmed(salary_prompt)}},
      {"salary_is_not_finite",
       {"1e999"},
       {greeting_line_1, greeting_line_2, salary_row + "1e999", invalid_salary_line,
        greeting_line_1, greeting_line_2, trimmed(salary_prompt)}},
      {"date_with_slashes",
       {"100", "2030/01/01"},
       {greeting_line_1, greeting_line_2, salary_row + "100", retire_row + "2030/01/01",
        invalid_date_line, greeting_line_1, greeting_line_2, trimmed(salary_prompt)}},
      {"both_dates_refused_by_the_conversion",
       {"100", "2147483647-1-2147483647", "2147483647-1-2147483647"},
       {greeting_line_1, greeting_line_2, salary_row + "100",
        retire_row + "2147483647-1-2147483647", count_row + "2147483647-1-2147483647",
        invalid_date_line, greeting_line_1, greeting_line_2, trimmed(salary_prompt)}},
      {"year_beyond_32_bits",
       {"100", "2030-01-01", "4294967296-01-01"},
       {greeting_line_1, greeting_line_2, salary_row + "100", retire_row + "2030-01-01",
        count_row + "4294967296-01-01", invalid_date_line, greeting_line_1, greeting_line_2,
        trimmed(salary_prompt)}},
  };
}

class refused_answer : public testing::TestWithParam<refusal_row> {};

TEST_P(refused_answer, gets_its_message_then_the_greeting_again) {
  const refusal_row& r = GetParam();
  const char* prompts[] = {salary_prompt, retire_prompt, count_from_prompt};
  terminal_session session({.faketime = frozen_clock});
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    ASSERT_TRUE(session.answer(prompts[i], r.answers[i])) << session.screen();
  }
  EXPECT_TRUE(session.wait_for_screen(r.screen)) << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  // The next line is read as the next answer.
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(1) == "Earnings since target date: $86400.00";
  })) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_prompts, refused_answer, testing::ValuesIn(refusal_rows()),
                         row_name);

struct end_of_input_row {
  const char* name;
  std::vector<const char*> answers;  // typed before Ctrl-D
  input_source standard_input;
  // Typed at the next question without Enter, then Ctrl-D, which hands it to the program as
  // it stands; its refusal comes on a row of its own, and a second Ctrl-D ends the input.
  const char* half_typed = nullptr;
  const char* echoed = nullptr;  // how the terminal echoed it
  const char* refusal = nullptr;
};

class end_of_input : public testing::TestWithParam<end_of_input_row> {};

TEST_P(end_of_input, ends_the_program_with_status_0) {
  const end_of_input_row& r = GetParam();
  const char* prompts[] = {salary_prompt, retire_prompt, count_from_prompt};
  terminal_session session({.faketime = frozen_clock, .standard_input = r.standard_input});
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    ASSERT_TRUE(session.answer(prompts[i], r.answers[i])) << session.screen();
  }
  const std::string question = trimmed(prompts[r.answers.size()]);
  if (r.standard_input == input_source::terminal) {
    ASSERT_TRUE(session.wait_for_prompt(prompts[r.answers.size()])) << session.screen();
    if (r.half_typed != nullptr) {
      session.type(std::string(r.half_typed) + "\x04");
      ASSERT_TRUE(session.wait_until([&] {
        const int at = session.cursor().row;
        return at > 0 && session.row(at - 1) == r.refusal;
      })) << session.screen();
      ASSERT_TRUE(session.wait_for_read()) << session.screen();
    }
    session.type("\x04");
  }
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  // The closing newline leaves the shell's prompt on a line of its own.
  const int at = session.cursor().row;
  EXPECT_EQ(session.cursor().col, 0) << session.screen();
  if (r.half_typed != nullptr) {
    EXPECT_EQ(session.row(at - 1), r.refusal) << session.screen();
    EXPECT_EQ(session.row(at - 2), prompts[r.answers.size()] + std::string(r.echoed))
        << session.screen();
    EXPECT_EQ(session.row(at), "") << session.screen();
  } else {
    EXPECT_EQ(session.row(at - 1).rfind(question, 0), 0U) << session.screen();
  }
}

INSTANTIATE_TEST_SUITE_P(
    terminal_prompts, end_of_input,
    testing::Values(
        end_of_input_row{"ctrl_d_at_the_salary", {}, input_source::terminal},
        end_of_input_row{"ctrl_d_at_the_retirement_date", {"100"}, input_source::terminal},
        end_of_input_row{
            "ctrl_d_at_the_count_from_date", {"100", "2040-01-01"}, input_source::terminal},
        end_of_input_row{"standard_input_is_dev_null", {}, input_source::dev_null},
        end_of_input_row{.name = "ctrl_d_twice_on_a_half_typed_salary",
                         .answers = {},
                         .standard_input = input_source::terminal,
                         .half_typed = "abc",
                         .echoed = "abc",
                         .refusal = "Invalid salary entered."},
        end_of_input_row{.name = "ctrl_d_twice_on_an_arrow_at_the_retirement_date",
                         .answers = {"100"},
                         .standard_input = input_source::terminal,
                         .half_typed = "\x1b[A",
                         .echoed = "^[[A",
                         .refusal = "Invalid date entered."}),
    row_name);

struct unreadable_input_row {
  const char* name;
  input_source standard_input;
  const char* message;
};

class unreadable_input : public testing::TestWithParam<unreadable_input_row> {};

// As `salary-ticker <&-`, `salary-ticker 0>/dev/null` and `salary-ticker < /` would run it.
TEST_P(unreadable_input, ends_the_program_with_status_1_and_a_message) {
  const unreadable_input_row& r = GetParam();
  // On the real clock: libfaketime opens files of its own, and the first would become a
  // closed standard input.
  terminal_session session({.standard_input = r.standard_input, .standard_error_apart = true});
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  // One greeting and prompt and the newline that ends the prompt's line: no cycles. The
  // message is standard error's alone.
  std::vector<std::string> expected = {greeting_line_1, greeting_line_2, trimmed(salary_prompt)};
  expected.resize(session.rows().size());
  EXPECT_EQ(session.rows(), expected) << session.screen();
  EXPECT_EQ(session.standard_error(), std::string(r.message) + "\n");
}

// On the terminal too, the message starts a line of its own right after the question's: the
// line the prompt left is ended, with no blank line.
TEST(terminal_prompts, an_unreadable_input_is_named_on_the_row_after_the_question) {
  terminal_session session({.standard_input = input_source::directory});
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  std::vector<std::string> expected = {greeting_line_1, greeting_line_2, trimmed(salary_prompt),
                                       "salary-ticker: cannot read standard input: Is a directory"};
  expected.resize(session.rows().size());
  EXPECT_EQ(session.rows(), expected) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_prompts, unreadable_input,
    testing::Values(
        unreadable_input_row{"standard_input_closed", input_source::closed,
                             "salary-ticker: cannot read standard input: Bad file descriptor"},
        unreadable_input_row{"standard_input_open_for_writing_only", input_source::write_only,
                             "salary-ticker: cannot read standard input: Bad file descriptor"},
        unreadable_input_row{"standard_input_is_a_directory", input_source::directory,
                             "salary-ticker: cannot read standard input: Is a directory"}),
    row_name);

}  // namespace
