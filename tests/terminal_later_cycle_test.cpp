// What a user does at the prompts that follow a display, and while a display runs: resize the
// window, stop and continue the program, type keys that the display does not read.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

// The display that a salary of one per second shows on the frozen clock, counting from a day
// back and retiring ten years and a day ahead.
bool shows_the_ten_year_display(terminal_session& session) {
  return session.wait_for_screen({
      "Earnings since program start: $0.00",
      "Earnings since target date: $86400.00",
      "Time remaining: 10 years, 0 months, 1 days",
      "0 hours, 0 minutes, 0 seconds",
  });
}

// Runs a display that ends at once on a past retirement date; the next salary prompt then
// waits for its answer.
bool reach_a_prompt_after_a_display(terminal_session& session) {
  return type_answers(session, "1", "2030-01-01", "2030-01-01") &&
         session.wait_for_text(passed_line) && session.wait_for_prompt(salary_prompt) &&
         session.wait_for_read();
}

TEST(terminal_later_cycles, resizing_at_each_prompt_after_a_display_loses_no_answer) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(reach_a_prompt_after_a_display(session)) << session.screen();
  session.resize(30, 100);
  session.resize(24, 80);
  ASSERT_TRUE(session.wait_for_read());
  ASSERT_TRUE(session.answer(salary_prompt, "31557600")) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt) && session.wait_for_read());
  session.resize(20, 70);
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01")) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(count_from_prompt) && session.wait_for_read());
  session.resize(24, 80);
  ASSERT_TRUE(session.answer(count_from_prompt, "2030-01-01")) << session.screen();
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
}

TEST(terminal_later_cycles, resizing_at_the_first_prompts_loses_no_answer) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  session.resize(30, 100);
  session.resize(24, 80);
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
}

// The modes of a first display, which every later one must run with.
termios first_display_modes() {
  terminal_session session({.faketime = frozen_clock});
  EXPECT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
  return session.modes();
}

// Ctrl-Z, then SIGCONT as the shell's `fg` sends it. The harness's program leads a session of
// its own, so the kernel does not actually stop it, but the program leaves its screen and
// resumes it all the same, showing again what it showed, until `done` holds.
bool stop_and_continue(terminal_session& session, const std::function<bool()>& done) {
  session.type("\x1a");
  const bool resumed = session.wait_until(done);
  session.send_signal(SIGCONT);
  return resumed;
}

TEST(terminal_later_cycles, ctrl_z_at_a_prompt_after_a_display_keeps_the_next_display_modes) {
  const termios display_modes = first_display_modes();
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(reach_a_prompt_after_a_display(session)) << session.screen();
  // Resumed, it shows the question again below the passed frame, as it was before Ctrl-Z.
  const std::size_t bytes_before = session.bytes_read();
  ASSERT_TRUE(stop_and_continue(session, [&] {
    return session.bytes_read() > bytes_before + 100 &&
           session.rows() == std::vector<std::string>{"Earnings since program start: $0.00",
                                                      "Earnings since target date: $0.00",
                                                      passed_line,
                                                      greeting_line_1,
                                                      greeting_line_2,
                                                      trimmed(salary_prompt),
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
                                                      ""};
  })) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  // Read as typed, with the line edited before Enter.
  session.type("31557600x\x7f\r");
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  EXPECT_TRUE(session.cursor_visible());
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01")) << session.screen();
  ASSERT_TRUE(session.answer(count_from_prompt, "2030-01-01")) << session.screen();
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), display_modes));
  EXPECT_FALSE(session.cursor_visible());
}

TEST(terminal_later_cycles, ctrl_z_during_a_display_repaints_it_and_keeps_it_ticking) {
  const termios display_modes = first_display_modes();
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  const std::optional<totals> before = frame_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  const std::size_t bytes_before = session.bytes_read();
  ASSERT_TRUE(stop_and_continue(session, [&] { return session.bytes_read() > bytes_before; }));
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start >= before->since_start + 2 &&
           session.row(2).starts_with("Time remaining: ");
  })) << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), display_modes));
}

// Started with Ctrl-Z ignored (as under a shell without job control), it ignores Ctrl-Z: the
// display goes on ticking.
TEST(terminal_later_cycles, ctrl_z_ignored_at_start_leaves_the_display_ticking) {
  terminal_session session({.faketime = fast_clock, .ignored_signals = {SIGTSTP}});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  const std::optional<totals> before = wait_for_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  const std::size_t typed_at = session.output().size();
  session.type("\x1a");
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start >= before->since_start + 3;
  })) << session.screen();
  EXPECT_FALSE(session.wait_for_exit(std::chrono::milliseconds{0}).has_value());
  EXPECT_EQ(session.output().find("\033[?1049l", typed_at), std::string::npos)
      << "it left its screen";
}

struct typed_during_row {
  const char* name;
  const char* keys;
};

// Keys typed during a display whose retirement comes while they wait, a row a set of keys.
class keys_typed_during_a_display : public testing::TestWithParam<typed_during_row> {};

TEST_P(keys_typed_during_a_display, are_not_read_as_the_next_answers) {
  // The clock stands six seconds before the retirement instant while the keys are typed, and
  // moves past it once a frame has been drawn after them: by then they wait in the terminal.
  terminal_session session({.faketime = "2039-12-31 23:59:54", .clock_set_by_test = true});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2039-12-31"));
  ASSERT_TRUE(session.wait_for_text("Time remaining: 0 years")) << session.screen();
  session.type(GetParam().keys);
  const std::size_t bytes_before = session.bytes_read();
  ASSERT_TRUE(session.wait_until([&] { return session.bytes_read() > bytes_before; }));
  session.set_clock("2040-01-01 00:00:01");
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  EXPECT_EQ(session.screen().find(invalid_salary_line), std::string::npos) << session.screen();
  ASSERT_TRUE(session.answer(salary_prompt, "100")) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  EXPECT_EQ(session.row(session.cursor().row - 1), std::string(salary_prompt) + "100")
      << session.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_later_cycles, keys_typed_during_a_display,
                         testing::Values(typed_during_row{"q_to_quit", "q"},
                                         typed_during_row{"a_salary_typed_blind", "55555\r"},
                                         typed_during_row{"both", "q\r55555\r"}),
                         row_name);

}  // namespace
