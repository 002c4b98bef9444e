// Resizing the window at any moment: the display redraws at the new size on its next tick, a
// prompt keeps what is typed, and a size curses cannot hold leaves the last one it could.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answering.h"
#include "at_one_call.h"
#include "displays.h"
#include "faked_clocks.h"
#include "frames.h"
#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"

namespace {

TEST(terminal_resizing, resizing_keeps_the_display_ticking) {
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(wait_for_totals(session)) << session.screen();
  const std::vector<std::pair<int, int>> sizes = {{10, 40}, {3, 5},    {1, 1},
                                                  {2, 2},   {50, 200}, {24, 80}};
  for (const auto& [rows, columns] : sizes) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    session.resize(rows, columns);
    const std::size_t bytes_before = session.bytes_read();
    // A few more ticks arrive, at whatever size, and the program lives on.
    EXPECT_TRUE(session.wait_until([&] { return session.bytes_read() > bytes_before + 20; }));
    EXPECT_FALSE(session.wait_for_exit(std::chrono::milliseconds{0}).has_value());
  }
  const std::optional<totals> before = wait_for_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start > before->since_start &&
           session.row(2).starts_with("Time remaining: ");
  })) << session.screen();
}

// Where the window is narrowed to 30 columns, width alone.
enum class narrowed {
  during_the_display,
  // At a later question, after a display has passed: the next display, which the answer
  // starts, takes the new width.
  at_a_later_question,
};

struct narrowed_row {
  const char* name;
  narrowed when;
};

class narrowed_at : public testing::TestWithParam<narrowed_row> {};

// The frame that follows a resize is drawn at the window's new width: every digit of the
// totals on the screen, each line wrapped at the new margin.
TEST_P(narrowed_at, the_next_frame_is_drawn_at_the_new_width) {
  const std::vector<std::string> frame = {
      "Earnings since program start: $0.00", "Earnings since target date: $86400.00",
      "Time remaining: 10 years, 0 months, 1 days", "0 hours, 0 minutes, 0 seconds"};
  terminal_session session({.faketime = frozen_clock});
  std::size_t before = 0;
  if (GetParam().when == narrowed::during_the_display) {
    ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_screen(frame)) << session.screen();
    before = session.bytes_read();
    session.resize(24, 30);
  } else {
    ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
    ASSERT_TRUE(session.answer(salary_prompt, "31557600") &&
                session.answer(retire_prompt, "2040-01-01") &&
                session.wait_for_question(count_from_prompt));
    session.resize(24, 30);
    ASSERT_TRUE(session.wait_for_read()) << session.screen();
    before = session.bytes_read();
    session.type("2030-01-01\r");
  }
  // The first frame drawn after the resize, not a later one that a tick's resize repaints:
  // whole once its last word is read.
  ASSERT_TRUE(session.wait_until([&] {
    return std::string_view(session.output()).substr(before).find("seconds") != std::string::npos;
  })) << session.screen();
  std::vector<std::string> expected = wrapped(frame, 30);
  expected.resize(24);  // the rows below it blank
  EXPECT_EQ(session.rows(), expected) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_resizing, narrowed_at,
                         testing::Values(narrowed_row{"the_display", narrowed::during_the_display},
                                         narrowed_row{"a_later_question",
                                                      narrowed::at_a_later_question}),
                         row_name);

// A resize while output is stopped (Ctrl-S) holds a frame's write: once output flows again
// (Ctrl-Q), the frame at the new width follows at once, not a second later.
TEST(terminal_resizing,
     a_resize_while_a_frame_is_held_is_drawn_as_soon_as_output_flows_in_real_time) {
  const std::vector<std::string> frame = {
      "Earnings since program start: $0.00", "Earnings since target date: $86400.00",
      "Time remaining: 10 years, 0 months, 1 days", "0 hours, 0 minutes, 0 seconds"};
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_screen(frame)) << session.screen();
  session.type("\x13");
  ASSERT_TRUE(session.wait_for_blocked_write()) << "no frame is held";
  session.resize(24, 30);
  const auto flowing = std::chrono::steady_clock::now();
  session.type("\x11");
  EXPECT_TRUE(session.wait_for_screen(wrapped(frame, 30))) << session.screen();
  EXPECT_LT(std::chrono::steady_clock::now() - flowing, std::chrono::milliseconds{500});
}

struct window_row {
  const char* name;
  int rows;
  int columns;
};

class small_window : public testing::TestWithParam<window_row> {};

// In windows too small for the frame, the program's screen is what the same curses calls draw
// in a program that does nothing else (tests/layout_reference.cpp).
TEST_P(small_window, shows_what_curses_draws_of_the_frame) {
  const window_row& r = GetParam();
  terminal_session reference({.command = {LAYOUT_REFERENCE}, .rows = r.rows, .columns = r.columns});
  // Drawn, and waiting to be ended.
  ASSERT_TRUE(reference.wait_for_system_call(SYS_rt_sigsuspend)) << reference.screen();
  terminal_session session({.rows = r.rows, .columns = r.columns, .faketime = frozen_clock});
  // The questions wrap and scroll in such a window: each answer once the program reads.
  for (const char* answer : {"31557600\r", "2040-01-01\r", "2030-01-01\r"}) {
    ASSERT_TRUE(session.wait_for_read()) << session.screen();
    session.type(answer);
  }
  EXPECT_TRUE(session.wait_until([&] { return session.rows() == reference.rows(); }))
      << "the program's:\n"
      << session.screen() << "the reference's:\n"
      << reference.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_resizing, small_window,
                         testing::Values(window_row{"2x80", 2, 80}, window_row{"1x40", 1, 40},
                                         window_row{"2x2", 2, 2}, window_row{"24x30", 24, 30}),
                         row_name);

TEST(terminal_resizing, resizing_at_each_prompt_after_a_display_loses_no_answer) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(reach_a_prompt_after_a_display(session)) << session.screen();
  session.resize(30, 100);
  session.resize(24, 80);
  ASSERT_TRUE(session.wait_for_read());
  ASSERT_TRUE(session.answer(salary_prompt, "31557600")) << session.screen();
  ASSERT_TRUE(session.wait_for_question(retire_prompt));
  session.resize(20, 70);
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01")) << session.screen();
  ASSERT_TRUE(session.wait_for_question(count_from_prompt));
  session.resize(24, 80);
  ASSERT_TRUE(session.answer(count_from_prompt, "2030-01-01")) << session.screen();
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
}

TEST(terminal_resizing, resizing_at_the_first_prompts_loses_no_answer) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  session.resize(30, 100);
  session.resize(24, 80);
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
}

// curses keeps sizes in shorts: the display goes on at the last size it could hold.
// Widened after the last answer is read (stopped there), the window's new width is the one at
// which the line of the questions is ended, before the display starts or as the input ends:
// the old, narrower one would leave its blanks short of the margin, and the clear after them
// would take the questions' row.
TEST(terminal_resizing, widened_after_the_last_read_the_questions_row_stays) {
  struct last_read_row {
    const char* name;
    input_source input;
    const char* answers;  // piped, all at once; none: at its end from the start
    std::string questions_row;
  };
  const std::vector<last_read_row> rows = {
      // Not echoed, the answers leave the questions on one row.
      {"as the display starts", input_source::pipe, "1\n2040-01-01\n2030-01-01\n",
       std::string(salary_prompt) + retire_prompt + trimmed(count_from_prompt)},
      {"as the input ends", input_source::dev_null, nullptr, trimmed(salary_prompt)},
  };
  for (const last_read_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(
        {.standard_input = r.input, .environment = at_one_call("read", 1, "stop-after", "start")});
    if (r.answers != nullptr) {
      session.send_input(r.answers);
    }
    const pid_t program = session.program();
    ASSERT_TRUE(session.wait_until([&] { return process_state(program) == 'T'; }));
    // Wider than the questions' row and the old width's blanks after it.
    session.resize(24, 250);
    session.thaw();
    if (r.answers != nullptr) {
      ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
      session.send_signal(SIGTERM);
    }
    ASSERT_TRUE(session.wait_for_exit().has_value()) << session.screen();
    EXPECT_TRUE(std::ranges::any_of(session.rows(), [&](const std::string& row) {
      return row.ends_with(r.questions_row);
    })) << session.screen();
  }
}

TEST(terminal_resizing, a_window_taller_than_curses_can_hold_keeps_the_last_size) {
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(wait_for_totals(session)) << session.screen();
  session.resize(40000, 80);
  const std::size_t bytes_before = session.bytes_read();
  EXPECT_TRUE(session.wait_until([&] { return session.bytes_read() > bytes_before + 500; }));
  EXPECT_FALSE(session.wait_for_exit(std::chrono::milliseconds{0}).has_value());
  session.resize(24, 80);
  const std::optional<totals> before = wait_for_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start > before->since_start;
  })) << session.screen();
}

}  // namespace
