// The display: both totals to the cent, a frame a second in one write, the clock read once a
// frame, the cost of a long run, and the keys typed during it, which it never reads.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "answering.h"
#include "at_one_call.h"
#include "exit_status.h"
#include "faked_clocks.h"
#include "frames.h"
#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "utc_clock.h"

namespace {

struct frame_row {
  const char* name;
  const char* frozen_now;
  const char* salary;
  const char* retire;
  const char* count_from;
  const char* since_start;
  const char* since_count_from;
  const char* years_row;  // the countdown's first row
};

constexpr const char* ten_years_and_a_day = "Time remaining: 10 years, 0 months, 1 days";

class first_frame : public testing::TestWithParam<frame_row> {};

// At a rate of 0.125 a second, exact in binary, an odd number of seconds makes a total of
// exactly half a cent, which "%.2lf" rounds as printf does: to the even cent.
struct tie_row {
  const char* name;
  const char* frozen_now;
  const char* shown;
};

class half_a_cent : public testing::TestWithParam<tie_row> {};

TEST_P(half_a_cent, is_rounded_as_printf_rounds) {
  const tie_row& r = GetParam();
  terminal_session session({.faketime = r.frozen_now});
  ASSERT_TRUE(type_answers(session, "3944700", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(1) == std::string("Earnings since target date: ") + r.shown;
  })) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_display, half_a_cent,
                         testing::Values(tie_row{"one_second_down", "2030-01-01 00:00:01", "$0.12"},
                                         tie_row{"three_seconds_up", "2030-01-01 00:00:03",
                                                 "$0.38"}),
                         row_name);

TEST_P(first_frame, shows_both_totals_to_the_cent) {
  const frame_row& r = GetParam();
  terminal_session session({.faketime = r.frozen_now});
  ASSERT_TRUE(type_answers(session, r.salary, r.retire, r.count_from)) << session.screen();
  EXPECT_TRUE(session.wait_for_screen({
      std::string("Earnings since program start: ") + r.since_start,
      std::string("Earnings since target date: ") + r.since_count_from,
      r.years_row,
      "0 hours, 0 minutes, 0 seconds",
  })) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_display, first_frame,
    testing::Values(
        frame_row{"a_day_back_at_one_per_second", frozen_clock, "31557600", "2040-01-01",
                  "2030-01-01", "$0.00", "$86400.00", ten_years_and_a_day},
        frame_row{"count_from_date_a_day_ahead", frozen_clock, "31557600", "2040-01-01",
                  "2030-01-03", "$0.00", "$-86400.00", ten_years_and_a_day},
        frame_row{"zero_salary", frozen_clock, "0", "2040-01-01", "2000-01-01", "$0.00", "$0.00",
                  ten_years_and_a_day},
        frame_row{"zero_salary_count_from_date_ahead", frozen_clock, "0", "2040-01-01",
                  "2031-01-01", "$0.00", "$0.00", ten_years_and_a_day},
        // Minus zero, as the formula gives it here, is shown as $0.00.
        frame_row{"minus_zero_salary", frozen_clock, "-0", "2040-01-01", "2030-01-01", "$0.00",
                  "$0.00", ten_years_and_a_day},
        frame_row{"negative_salary", frozen_clock, "-31557600", "2040-01-01", "2030-01-01", "$0.00",
                  "$-86400.00", ten_years_and_a_day},
        frame_row{"large_totals_keep_fixed_point_and_no_grouping", frozen_clock, "3.15576e13",
                  "2040-01-01", "2000-01-01", "$0.00", "$946857600000000.00", ten_years_and_a_day},
        frame_row{"cents_rounded_as_printf_rounds", frozen_clock, "50000", "2040-01-01",
                  "2030-01-01", "$0.00", "$136.89", ten_years_and_a_day},
        frame_row{"retirement_month_13_is_taken_as_january", frozen_clock, "31557600", "2039-13-01",
                  "2030-01-01", "$0.00", "$86400.00", ten_years_and_a_day},
        // Spans and instants that 32 bits would not hold.
        frame_row{"past_2038_counting_from_a_century_and_more_back", "2040-06-01 00:00:00",
                  "31557600", "2050-06-01", "1900-01-01", "$0.00", "$4431110400.00",
                  "Time remaining: 10 years, 0 months, 2 days"},
        frame_row{"past_2038_counting_from_decades_ahead", "2040-06-01 00:00:00", "31557600",
                  "2050-06-01", "2090-01-01", "$0.00", "$-1564790400.00",
                  "Time remaining: 10 years, 0 months, 2 days"},
        frame_row{"past_2038_at_a_rate_with_cents", "2040-06-01 00:00:00", "100000", "2050-06-01",
                  "1900-01-01", "$0.00", "$14041341.55",
                  "Time remaining: 10 years, 0 months, 2 days"}),
    row_name);

TEST(terminal_display, totals_advance_together_by_the_rate_each_second) {
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  const std::optional<totals> at_3 =
      wait_for_totals(session, [](const totals& t) { return t.since_start == 3.0; });
  ASSERT_TRUE(at_3.has_value()) << session.screen();
  const std::optional<totals> at_6 =
      wait_for_totals(session, [](const totals& t) { return t.since_start == 6.0; });
  ASSERT_TRUE(at_6.has_value()) << session.screen();
  EXPECT_EQ(at_6->since_count_from - at_3->since_count_from, 3.0);
  EXPECT_GE(at_3->since_count_from, 86403.0);
}

// The total since start counts from the salary's Enter, so the time spent on the two dates is
// already earned when the first frame appears.
TEST(terminal_display, the_first_frame_counts_the_seconds_spent_on_the_dates) {
  terminal_session session({.faketime = frozen_clock, .clock_set_by_test = true});
  ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
  // The retirement question comes once the salary's moment has been read from the clock.
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  session.set_clock("2030-01-02 00:00:50");  // the user thinks it over for 50 seconds
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01"));
  ASSERT_TRUE(session.answer(count_from_prompt, "2030-01-01"));
  const std::optional<totals> first = wait_for_totals(session);
  ASSERT_TRUE(first.has_value()) << session.screen();
  EXPECT_EQ(first->since_start, 50.0) << session.screen();
  EXPECT_EQ(first->since_count_from, 86450.0) << session.screen();
}

TEST(terminal_display, draws_once_a_second_in_one_write_and_idles_between) {
  // Ten times as fast, so that a few ticks take a fraction of a second.
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(wait_for_totals(session, [](const totals& t) { return t.since_start >= 2; }))
      << session.screen();
  session.freeze();
  const long writes_before = session.write_calls();
  const std::size_t frames_before = frames_in(session.output());
  std::optional<totals> frame = frame_totals(session);
  ASSERT_TRUE(frame.has_value()) << session.screen();
  const double first_second = frame->since_start;
  session.thaw();
  ASSERT_TRUE(wait_for_totals(session, [&](const totals& t) {
    return t.since_start >= first_second + 4;
  })) << session.screen();
  session.freeze();
  const std::size_t frames = frames_in(session.output()) - frames_before;
  frame = frame_totals(session);
  ASSERT_TRUE(frame.has_value()) << session.screen();
  // A tick a displayed second, each frame in a single write.
  EXPECT_EQ(static_cast<double>(frames), frame->since_start - first_second);
  EXPECT_EQ(session.write_calls() - writes_before, static_cast<long>(frames));
}

TEST(terminal_display, a_few_seconds_cost_a_few_frames_and_almost_no_cpu_in_real_time) {
  terminal_session session;
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(wait_for_totals(session)) << session.screen();
  const long writes_before = session.write_calls();
  const double cpu_before = session.cpu_seconds();
  // Three seconds of the real clock: a window to watch, not something to wait for.
  session.wait_until([] { return false; }, std::chrono::seconds{3});
  const long frames = session.write_calls() - writes_before;
  EXPECT_GE(frames, 2);
  EXPECT_LE(frames, 4);
  EXPECT_LT(session.cpu_seconds() - cpu_before, 0.1);
}

// Lord Howe Island moves its clocks by half an hour: two days across each change hold half an
// hour more or less than 48 hours.
struct offset_change_row {
  const char* name;
  const char* frozen_now;
  const char* count_from;
  const char* since_count_from_row;
};

class half_hour_change_of_offset : public testing::TestWithParam<offset_change_row> {};

TEST_P(half_hour_change_of_offset, is_counted_across) {
  const offset_change_row& r = GetParam();
  terminal_session session({.time_zone = "Australia/Lord_Howe", .faketime = r.frozen_now});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", r.count_from)) << session.screen();
  EXPECT_TRUE(session.wait_until([&] { return session.row(1) == r.since_count_from_row; }))
      << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_display, half_hour_change_of_offset,
    testing::Values(offset_change_row{"half_an_hour_more_in_april", "2030-04-08 00:00:00",
                                      "2030-04-06", "Earnings since target date: $174600.00"},
                    offset_change_row{"half_an_hour_less_in_october", "2030-10-07 00:00:00",
                                      "2030-10-05", "Earnings since target date: $171000.00"}),
    row_name);

// One second east of UTC, the first instant of 1970-01-01 is -1, the C library's value for a
// date it cannot convert: the date is refused, and the questions start again.
TEST(terminal_display, a_day_whose_first_instant_is_minus_one_is_refused) {
  terminal_session session({.time_zone = "EAST-00:00:01", .faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "1970-01-01")) << session.screen();
  EXPECT_TRUE(session.wait_for_text(std::string(count_from_prompt) + "1970-01-01"));
  EXPECT_TRUE(session.wait_for_text("Invalid date entered.")) << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
}

class double_midnight : public testing::TestWithParam<const char*> {};

// In Havana midnight came twice on 2013-11-03; the count-from date means the first of them,
// whichever retirement date was converted before it (one in summer time, one in winter time).
TEST_P(double_midnight, counts_from_the_first_whatever_was_typed_before) {
  terminal_session session({.time_zone = "America/Havana", .faketime = "2013-11-05 00:00:00"});
  ASSERT_TRUE(type_answers(session, "31557600", GetParam(), "2013-11-03")) << session.screen();
  // From 00:00 CDT on the 3rd (04:00 UTC) to 00:00 CST on the 5th (05:00 UTC): 49 hours.
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(1) == "Earnings since target date: $176400.00";
  })) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_display, double_midnight,
                         testing::Values("2040-07-01", "2040-01-01"), [](const auto& row_info) {
                           return std::string("retiring_in_") +
                                  (row_info.param[5] == '0' && row_info.param[6] == '7' ? "summer"
                                                                                        : "winter");
                         });

// A terminal description without a screen of its own: the display draws over the shell's.
TEST(terminal_display, a_terminal_without_an_own_screen_still_shows_the_display) {
  terminal_session session({.term = "vt100", .faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(1) == "Earnings since target date: $86400.00";
  })) << session.screen();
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

TEST(terminal_display, a_long_run_neither_grows_nor_drifts) {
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
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  EXPECT_EQ(session.screen().find(invalid_salary_line), std::string::npos) << session.screen();
  ASSERT_TRUE(session.answer(salary_prompt, "100")) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  EXPECT_EQ(session.row(session.cursor().row - 1), std::string(salary_prompt) + "100")
      << session.screen();
}

INSTANTIATE_TEST_SUITE_P(terminal_display, keys_typed_during_a_display,
                         testing::Values(typed_during_row{"q_to_quit", "q"},
                                         typed_during_row{"a_salary_typed_blind", "55555\r"},
                                         typed_during_row{"both", "q\r55555\r"}),
                         row_name);

// A key typed while the terminal is still in the display's modes, as the display that passed
// gives way to the questions, is discarded with the display's keys once line mode is back, not
// read as a literal byte: in the second that a description's cursor takes to show again, or
// with the program stopped just before its change to line mode.
TEST(terminal_display, keys_typed_while_line_mode_comes_back_are_discarded) {
  struct typed_row {
    const char* name;
    session_options options;
    bool stops_before_line_mode;
  };
  const std::vector<typed_row> rows = {
      {"as the cursor is shown again",
       {.term = "test-slow-cursor", .faketime = frozen_clock, .environment = {test_terminfo()}},
       false},
      {"just before line mode comes back",
       {.environment = at_one_call("tcsetattr-to-line-mode", 1, "stop-before", "start")},
       true},
  };
  for (const typed_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(r.options);
    ASSERT_TRUE(type_answers(session, "31557600", "2020-01-01", "2020-01-01"));
    if (r.stops_before_line_mode) {
      const pid_t program = session.program();
      ASSERT_TRUE(session.wait_until([&] { return process_state(program) == 'T'; }));
      session.type("\x04");
      ASSERT_TRUE(session.wait_until([&] { return session.input_waiting() > 0; }));
      session.thaw();
    } else {
      ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
      session.type("\x04");
    }
    ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
    ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
    EXPECT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
    EXPECT_EQ(session.screen().find(invalid_salary_line), std::string::npos) << session.screen();
  }
}

// The same keys, then an ending signal in that second: they never reach the shell, which would
// read them as its next command.
TEST(terminal_display, keys_typed_while_line_mode_comes_back_then_a_signal_never_reach_the_shell) {
  terminal_session session(
      {.term = "test-slow-cursor", .faketime = frozen_clock, .environment = {test_terminfo()}});
  // Held open from here on, so that what is left unread outlives the program.
  ASSERT_EQ(session.input_waiting(), 0);
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  session.type("echo LEAKED\r");
  ASSERT_TRUE(session.wait_until([&] { return session.input_waiting() > 0; }));
  session.send_signal(SIGTERM);
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_by_signal(status, SIGTERM)) << *status;
  EXPECT_EQ(session.input_waiting(), 0);
}

}  // namespace
