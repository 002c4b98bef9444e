#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"

namespace {

// Frozen, so every total on the first frame is known to the cent.
constexpr const char* frozen_clock = "2030-01-02 00:00:00";

std::string trimmed(const char* prompt) {
  std::string text(prompt);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool type_answers(terminal_session& session, const std::string& salary, const std::string& retire,
                  const std::string& count_from) {
  return session.answer(salary_prompt, salary) && session.answer(retire_prompt, retire) &&
         session.answer(count_from_prompt, count_from);
}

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

struct frame_row {
  const char* name;
  const char* salary;
  const char* retire;
  const char* count_from;
  const char* since_start;
  const char* since_count_from;
};

TEST(terminal_display, first_frame_shows_both_totals) {
  const frame_row rows[] = {
      {"a day back at one per second", "31557600", "2040-01-01", "2030-01-01", "$0.00",
       "$86400.00"},
      {"count-from date a day ahead", "31557600", "2040-01-01", "2030-01-03", "$0.00",
       "$-86400.00"},
      {"zero salary", "0", "2040-01-01", "2000-01-01", "$0.00", "$0.00"},
      {"zero salary, count-from date ahead", "0", "2040-01-01", "2031-01-01", "$0.00", "$0.00"},
      {"negative salary", "-31557600", "2040-01-01", "2030-01-01", "$0.00", "$-86400.00"},
      {"large totals keep fixed point and no grouping", "3.15576e13", "2040-01-01", "2000-01-01",
       "$0.00", "$946857600000000.00"},
      {"cents rounded as printf rounds", "50000", "2040-01-01", "2030-01-01", "$0.00", "$136.89"},
      {"retirement month 13 is taken as January", "31557600", "2039-13-01", "2030-01-01", "$0.00",
       "$86400.00"},
  };
  for (const frame_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session({.faketime = frozen_clock});
    ASSERT_TRUE(type_answers(session, r.salary, r.retire, r.count_from)) << session.screen();
    EXPECT_TRUE(session.wait_until([&] {
      return session.row(0) == std::string("Earnings since program start: ") + r.since_start &&
             session.row(1) == std::string("Earnings since target date: ") + r.since_count_from;
    })) << session.screen();
  }
}

struct totals {
  double since_start;
  double since_count_from;
};

// Both totals, once both rows of a frame are drawn whole: a frame arrives in several writes.
std::optional<totals> frame_totals(const terminal_session& session) {
  static const std::regex start_row(R"(Earnings since program start: \$(-?[0-9]+\.[0-9]{2}))");
  static const std::regex count_from_row(R"(Earnings since target date: \$(-?[0-9]+\.[0-9]{2}))");
  std::smatch start;
  std::smatch count_from;
  const std::string row_0 = session.row(0);
  const std::string row_1 = session.row(1);
  if (!std::regex_match(row_0, start, start_row) ||
      !std::regex_match(row_1, count_from, count_from_row)) {
    return std::nullopt;
  }
  return totals{std::stod(start[1]), std::stod(count_from[1])};
}

TEST(terminal_display, totals_advance_together_by_the_rate_each_second) {
  terminal_session session({.faketime = "@2030-01-02 00:00:00 x10"});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  std::optional<totals> at_3;
  ASSERT_TRUE(session.wait_until([&] {
    at_3 = frame_totals(session);
    return at_3 && at_3->since_start == 3.0;
  })) << session.screen();
  std::optional<totals> at_6;
  ASSERT_TRUE(session.wait_until([&] {
    at_6 = frame_totals(session);
    return at_6 && at_6->since_start == 6.0;
  })) << session.screen();
  EXPECT_EQ(at_6->since_count_from - at_3->since_count_from, 3.0);
  EXPECT_GE(at_3->since_count_from, 86403.0);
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
  bool stdin_from_dev_null;
};

TEST(terminal_prompts, end_of_input_ends_the_program_with_status_0) {
  const end_of_input_row rows[] = {
      {"Ctrl-D at the salary", {}, false},
      {"Ctrl-D at the retirement date", {"100"}, false},
      {"Ctrl-D at the count-from date", {"100", "2040-01-01"}, false},
      {"standard input is /dev/null", {}, true},
  };
  const char* prompts[] = {salary_prompt, retire_prompt, count_from_prompt};
  for (const end_of_input_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(
        {.faketime = frozen_clock, .stdin_from_dev_null = r.stdin_from_dev_null});
    for (std::size_t i = 0; i < r.answers.size(); ++i) {
      ASSERT_TRUE(session.answer(prompts[i], r.answers[i])) << session.screen();
    }
    if (!r.stdin_from_dev_null) {
      ASSERT_TRUE(session.wait_for_prompt(prompts[r.answers.size()])) << session.screen();
      session.type("\x04");
    }
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << session.screen();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    // The closing newline leaves the shell's prompt on a line of its own.
    EXPECT_EQ(session.cursor().col, 0) << session.screen();
    EXPECT_EQ(session.row(session.cursor().row - 1).rfind(trimmed(prompts[r.answers.size()]), 0),
              0u)
        << session.screen();
  }
}

TEST(terminal_display, ctrl_c_ends_it_and_gives_the_terminal_back) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Earnings since target date: $86400.00")) << session.screen();
  EXPECT_FALSE(same_modes(session.modes(), session.modes_at_start()));
  session.type("\x03");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  // The display's screen is gone and the answers typed before it are back in view.
  EXPECT_TRUE(session.wait_for_text(std::string(count_from_prompt) + "2030-01-01"))
      << session.screen();
}

}  // namespace
