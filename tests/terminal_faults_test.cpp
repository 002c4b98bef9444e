#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"
#include "utc_clock.h"

namespace {

TEST(terminal_faults, resizing_keeps_the_display_ticking) {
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

// The frame that follows a resize is drawn at the window's new width: every digit of the
// totals on the screen, each line wrapped at the new margin.
TEST(terminal_faults, the_frame_after_a_resize_is_drawn_at_the_new_width) {
  const std::vector<std::string> frame = {
      "Earnings since program start: $0.00", "Earnings since target date: $86400.00",
      "Time remaining: 10 years, 0 months, 1 days", "0 hours, 0 minutes, 0 seconds"};
  for (const narrowed when : {narrowed::during_the_display, narrowed::at_a_later_question}) {
    SCOPED_TRACE(when == narrowed::during_the_display ? "during the display"
                                                      : "at a later question");
    terminal_session session({.faketime = frozen_clock});
    if (when == narrowed::during_the_display) {
      ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
      ASSERT_TRUE(session.wait_for_screen(frame)) << session.screen();
      session.resize(24, 30);
    } else {
      ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
      ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
      ASSERT_TRUE(session.answer(salary_prompt, "31557600") &&
                  session.answer(retire_prompt, "2040-01-01") &&
                  session.wait_for_prompt(count_from_prompt) && session.wait_for_read());
      session.resize(24, 30);
      ASSERT_TRUE(session.wait_for_read()) << session.screen();
      session.type("2030-01-01\r");
    }
    EXPECT_TRUE(session.wait_for_screen(wrapped(frame, 30))) << session.screen();
  }
}

// In windows too small for the frame, the program's screen is what the same curses calls draw
// in a program that does nothing else (tests/layout_reference.cpp).
TEST(terminal_faults, in_small_windows_the_frame_is_what_curses_draws_of_it) {
  const std::vector<std::pair<int, int>> sizes = {{2, 80}, {1, 40}, {2, 2}, {24, 30}};
  for (const auto& [rows, columns] : sizes) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    terminal_session reference({.command = {LAYOUT_REFERENCE}, .rows = rows, .columns = columns});
    // Drawn, and waiting to be ended.
    ASSERT_TRUE(reference.wait_for_system_call(SYS_rt_sigsuspend)) << reference.screen();
    terminal_session session({.rows = rows, .columns = columns, .faketime = frozen_clock});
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
}

// The instant a frame was drawn for, from its countdown: the retirement instant less the time
// it shows as left, in the countdown's calendar-free units.
std::optional<std::time_t> frame_instant(const terminal_session& session, std::time_t retire_time) {
  static const std::regex years_row(
      R"(Time remaining: ([0-9]+) years, ([0-9]+) months, ([0-9]+) days)");
  static const std::regex hours_row(R"(([0-9]+) hours, ([0-9]+) minutes, ([0-9]+) seconds)");
  const std::string row_2 = session.row(2);
  const std::string row_3 = session.row(3);
  std::smatch days;
  std::smatch seconds;
  if (!std::regex_match(row_2, days, years_row) || !std::regex_match(row_3, seconds, hours_row)) {
    return std::nullopt;
  }
  const long whole_days = std::stol(days[1]) * 365 + std::stol(days[2]) * 30 + std::stol(days[3]);
  const long left = ((whole_days * 24 + std::stol(seconds[1])) * 60 + std::stol(seconds[2])) * 60 +
                    std::stol(seconds[3]);
  return retire_time - left;
}

TEST(terminal_faults, a_long_run_neither_grows_nor_drifts) {
  // 30,000 times as fast, sleeps included: twelve simulated hours take about a second and a
  // half, with as many frames as the terminal can take (some thousands), each a few simulated
  // seconds after the last.
  terminal_session session({.faketime = "@2030-01-02 00:00:00 x30000"});
  const double rate = 100000 / 31557600.0;
  const std::time_t retire_time = utc_instant(2040, 6, 1);
  const std::time_t count_from_time = utc_instant(2030, 1, 1);
  ASSERT_TRUE(type_answers(session, "100000", "2040-06-01", "2030-01-01"));
  std::optional<totals> first;
  ASSERT_TRUE(session.wait_until([&] {
    first = frame_totals(session);
    return first && first->since_start >= 60 * rate;
  })) << session.screen();
  const long first_kib = session.resident_kib();
  std::optional<totals> last;
  std::optional<std::time_t> last_instant;
  ASSERT_TRUE(session.wait_until(
      [&] {
        last = frame_totals(session);
        last_instant = frame_instant(session, retire_time);
        return last && last_instant && last->since_start >= 12 * 3600 * rate;
      },
      std::chrono::seconds{60}))
      << session.screen();
  const long last_kib = session.resident_kib();
  RecordProperty("simulated_seconds", std::to_string(last->since_start / rate));
  std::size_t frames = 0;
  for (std::size_t at = 0;
       (at = session.output().find("Earnings since program", at)) != std::string::npos; ++at) {
    ++frames;
  }
  RecordProperty("frames", std::to_string(frames));
  RecordProperty("resident_kib_first", std::to_string(first_kib));
  RecordProperty("resident_kib_last", std::to_string(last_kib));
  // Recomputed from the clock, the total is the rate times the whole time, to the cent.
  char expected[64];
  const int length = std::snprintf(expected, sizeof expected, "Earnings since target date: $%.2f",
                                   rate * std::difftime(*last_instant, count_from_time));
  ASSERT_TRUE(length > 0 && std::cmp_less(length, sizeof expected));
  EXPECT_EQ(session.row(1), expected) << session.screen();
  EXPECT_LE(last_kib - first_kib, 8) << first_kib << " KiB, then " << last_kib << " KiB";
}

}  // namespace
