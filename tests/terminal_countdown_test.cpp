#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

constexpr const char* passed_line = "The retire date has already passed.";

struct countdown_row {
  const char* name;
  const char* frozen_now;
  const char* retire;
  const char* years_row;
  const char* hours_row;
};

TEST(terminal_countdown, shows_the_time_left_under_the_totals) {
  const countdown_row rows[] = {
      {"ten years of 365 days and one", "2030-01-02 00:00:00", "2040-01-01",
       "Time remaining: 10 years, 0 months, 1 days", "0 hours, 0 minutes, 0 seconds"},
      {"one of each, words stay plural", "2039-12-30 22:58:59", "2040-01-01",
       "Time remaining: 0 years, 0 months, 1 days", "1 hours, 1 minutes, 1 seconds"},
      {"exactly zero left is not passed", "2040-01-01 00:00:00", "2040-01-01",
       "Time remaining: 0 years, 0 months, 0 days", "0 hours, 0 minutes, 0 seconds"},
      {"the latest date the prompt takes", "2030-01-01 00:00:00", "2147483647-12-31",
       "Time remaining: 2148908369 years, 5 months, 26 days", "0 hours, 0 minutes, 0 seconds"},
  };
  for (const countdown_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session({.faketime = r.frozen_now});
    ASSERT_TRUE(type_answers(session, "0", r.retire, "2030-01-01")) << session.screen();
    EXPECT_TRUE(session.wait_until([&] {
      return session.row(2) == r.years_row && session.row(3) == r.hours_row &&
             session.row(1).starts_with("Earnings since target date: $");
    })) << session.screen();
  }
}

TEST(terminal_countdown, a_past_date_shows_the_passed_screen_then_asks_again_in_line_mode) {
  terminal_session session({.faketime = "2030-01-02 00:00:00"});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  const std::vector<std::string> passed_screen = {
      "Earnings since program start: $0.00",
      "Earnings since target date: $86400.00",
      passed_line,
      greeting_line_1,
      greeting_line_2,
      trimmed(salary_prompt),
  };
  ASSERT_TRUE(session.wait_for_screen(passed_screen)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  EXPECT_EQ(session.cursor().row, 5);
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));

  // Typed answers are echoed, can be edited, and each new line starts at column 0.
  session.type("9x\x7f");
  ASSERT_TRUE(session.answer(salary_prompt, "9"));
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  EXPECT_EQ(session.row(5), std::string(salary_prompt) + "99");
  EXPECT_EQ(session.row(6), trimmed(retire_prompt));
  EXPECT_EQ(session.cursor().row, 6);
}

TEST(terminal_countdown, the_next_live_display_takes_its_modes_back) {
  terminal_session session({.faketime = "2030-01-02 00:00:00"});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  EXPECT_FALSE(session.cursor_visible());
  const termios first_display_modes = session.modes();
  session.type("\x03");
  ASSERT_TRUE(session.wait_for_exit().has_value());

  terminal_session twice({.faketime = "2030-01-02 00:00:00"});
  ASSERT_TRUE(type_answers(twice, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(twice.wait_for_text(passed_line)) << twice.screen();
  ASSERT_TRUE(type_answers(twice, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(twice.wait_for_screen({
      "Earnings since program start: $0.00",
      "Earnings since target date: $86400.00",
      "Time remaining: 10 years, 0 months, 1 days",
      "0 hours, 0 minutes, 0 seconds",
  })) << twice.screen();
  EXPECT_TRUE(same_modes(twice.modes(), first_display_modes));
  EXPECT_FALSE(twice.cursor_visible());
}

TEST(terminal_countdown, running_out_ends_the_display_by_itself) {
  terminal_session session({.faketime = "@2039-12-31 23:59:50 x10"});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2039-12-31"));
  ASSERT_TRUE(session.wait_for_text("Time remaining: 0 years, 0 months, 0 days"))
      << session.screen();
  EXPECT_TRUE(session.wait_until([&] {
    return frame_totals(session) && session.row(2) == passed_line &&
           session.row(3) == greeting_line_1;
  })) << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
}

TEST(terminal_countdown, end_of_input_after_a_live_display_leaves_it_and_exits_0) {
  terminal_session session({.faketime = "2030-01-02 00:00:00"});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  session.type("\x04");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  // Back on the shell's own screen, where the first answers were typed.
  EXPECT_TRUE(session.wait_for_text(std::string(count_from_prompt) + "2030-01-01"))
      << session.screen();
}

}  // namespace
