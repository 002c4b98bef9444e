// The questions: the greeting, each answer echoed under its question, each refusal in its own
// words, the prompts from a pipe, and an endless answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "answering.h"
#include "at_one_call.h"
#include "exit_status.h"
#include "faked_clocks.h"
#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"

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

// Output stopped (Ctrl-S) while a refusal is written, and the window resized while it waits:
// once output flows again (Ctrl-Q), the refusal, the greeting and the next question all arrive.
TEST(terminal_prompts, a_refusal_held_by_stopped_output_and_a_resize_arrives_whole) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  session.type("\x13");
  session.type("abc\r");
  ASSERT_TRUE(session.wait_for_blocked_write()) << "the refusal is not waiting";
  session.resize(30, 100);
  session.type("\x11");
  EXPECT_TRUE(session.wait_for_text(invalid_salary_line)) << session.screen();
  EXPECT_TRUE(session.wait_for_text(greeting_line_1)) << session.screen();
  EXPECT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  const std::vector<std::string> rows = session.rows();
  EXPECT_EQ(std::ranges::count(rows, trimmed(salary_prompt)), 1) << session.screen();
}

// A date that cannot be converted, typed with no Enter and ended by Ctrl-D twice (the first
// hands it over, and its last number may go on; the second ends the input): the refusal starts
// the row after it, the greeting the row after the refusal, with no blank row, and the input
// then ends at the salary's question.
TEST(terminal_prompts, a_refusal_at_the_end_of_input_is_followed_by_the_greeting_at_once) {
  terminal_session session({.faketime = frozen_clock});
  const std::string unconvertible = "2147483647-1-2147483647";
  ASSERT_TRUE(session.answer(salary_prompt, "100") &&
              session.answer(retire_prompt, unconvertible) &&
              session.wait_for_question(count_from_prompt))
      << session.screen();
  session.type(unconvertible + "\x04");
  ASSERT_TRUE(session.wait_for_read()) << session.screen();
  session.type("\x04");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(session.wait_for_screen(
      {greeting_line_1, greeting_line_2, std::string(salary_prompt) + "100",
       retire_prompt + unconvertible, count_from_prompt + unconvertible, invalid_date_line,
       greeting_line_1, greeting_line_2, trimmed(salary_prompt)}))
      << session.screen();
}

// Answers from a pipe, as in `printf ... | salary-ticker`: nothing is echoed, so the screen
// shows only what the program writes, and each prompt must be written before its read waits.
TEST(terminal_prompts, each_prompt_arrives_before_its_answer_is_read) {
  terminal_session session({.standard_input = input_source::pipe});
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  session.send_input("100\n");
  EXPECT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  session.close_input();
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
}

// The refusal does not wait for the line to end: only the dropping of its rest does.
TEST(terminal_prompts, a_refusal_arrives_before_the_rest_of_its_line) {
  terminal_session session({.standard_input = input_source::pipe});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  session.send_input("abc");
  EXPECT_TRUE(session.wait_for_text(invalid_salary_line)) << session.screen();
  session.send_input(" and the rest\n100\n");
  EXPECT_TRUE(session.wait_for_text(salary_prompt + trimmed(retire_prompt))) << session.screen();
}

// `printf abc | salary-ticker`: nothing is echoed after the question, so its refusal follows
// the question on the same row, as the program wrote them, and the end of input comes after.
TEST(terminal_prompts, a_piped_answer_without_a_newline_is_refused_after_its_question) {
  terminal_session session({.standard_input = input_source::pipe});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  const int question = session.cursor().row;
  session.send_input("abc");
  session.close_input();
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_EQ(session.row(question), salary_prompt + std::string(invalid_salary_line))
      << session.screen();
  EXPECT_EQ(session.row(question + 1), "") << session.screen();
}

// "%lf" keeps every digit it reads: an answer longer than any salary is refused in bounded
// memory, its line dropped.
// A read that a signal interrupts, or that finds a non-blocking input empty (another reader
// took what woke the program), is made again: neither is a failure of the input, and an answer
// refused after it is refused as any other, not taken for a failed read.
TEST(terminal_prompts, an_interrupted_or_empty_read_is_made_again) {
  for (const char* const does : {"eintr", "eagain"}) {
    SCOPED_TRACE(does);
    terminal_session session({.environment = at_one_call("read", 1, does, "start")});
    ASSERT_TRUE(session.answer(salary_prompt, "x")) << session.screen();
    EXPECT_TRUE(session.wait_for_text(invalid_salary_line)) << session.screen();
    EXPECT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  }
}

TEST(terminal_prompts, a_salary_of_200_million_digits_is_refused_in_a_few_mib) {
  terminal_session session({.faketime = frozen_clock, .standard_input = input_source::pipe});
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  const std::string digits(std::size_t{1} << 20, '1');
  for (int mebibyte = 0; mebibyte < 200; ++mebibyte) {
    session.send_input(digits);
  }
  session.send_input("\n31557600\n2040-01-01\n2030-01-01\n");
  // The refusal is on the screen only until the display that the next answers start covers
  // it, which a busy machine may let happen before the screen is looked at.
  ASSERT_TRUE(
      session.wait_for_text("Earnings since target date: $86400.00", std::chrono::seconds{60}))
      << session.screen();
  EXPECT_NE(session.output().find(invalid_salary_line), std::string::npos) << session.output();
  const long peak_kib = session.peak_resident_kib();
  RecordProperty("peak_resident_kib", std::to_string(peak_kib));
  EXPECT_LT(peak_kib, 16 * 1024);
}

}  // namespace
