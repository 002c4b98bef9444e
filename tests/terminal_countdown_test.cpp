/*
 * Runs the program in a terminal on a faked clock, answers its questions and checks what it then
 * draws: the time left split into fields, the passed screen once the date is behind, and the
 * terminal's modes and cursor from one display to the next. A frozen clock makes the figures
 * exact; a sped-up one lets seconds tick or run out within a short test. Each test starts its own
 * session, gives salary, retirement date and count-from date in that order, and then waits for the
 * screen, because output arrives in its own time.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "answering.h"
#include "faked_clocks.h"
#include "frames.h"
#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"

namespace {

// The name becomes part of the test's name through row_name, so it may hold only letters, digits
// and underscores. To libfaketime a time without a leading @ is a clock that stands still, so the
// expected rows hold however long the answers take to type.
struct countdown_row {
  const char* name;
  const char* frozen_now;
  const char* retire;
  const char* row_2;  // under the two totals
  const char* row_3;
};

class countdown : public testing::TestWithParam<countdown_row> {};

TEST_P(countdown, shows_the_time_left_under_the_totals) {
  const countdown_row& r = GetParam();
  terminal_session session({.faketime = r.frozen_now});
  // With a salary of 0 the amounts say nothing here: the row of the second total is matched only
  // up to its dollar sign.
  ASSERT_TRUE(type_answers(session, "0", r.retire, "2030-01-01")) << session.screen();
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(2) == r.row_2 && session.row(3) == r.row_3 &&
           session.row(1).starts_with("Earnings since target date: $");
  })) << session.screen();
}

// A year counts as 365 days and a month as 30, whatever the calendar says. From 2038-11-27
// 21:54:57, 2 hours, 5 minutes and 3 seconds lead to midnight, then 399 days to 2040-01-01: 365 +
// 30 + 4, so 1 year, 1 month, 4 days. 360 days stay 12 months, as they fall short of a year. Leap
// days add up too: the latest date gives more years than its own year number, and more than a
// signed 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    terminal_countdown, countdown,
    testing::Values(
        countdown_row{"ten_years_of_365_days_and_one", frozen_clock, "2040-01-01",
                      "Time remaining: 10 years, 0 months, 1 days",
                      "0 hours, 0 minutes, 0 seconds"},
        countdown_row{"one_of_each_and_the_words_stay_plural", "2039-12-30 22:58:59", "2040-01-01",
                      "Time remaining: 0 years, 0 months, 1 days", "1 hours, 1 minutes, 1 seconds"},
        countdown_row{"every_field_different", "2038-11-27 21:54:57", "2040-01-01",
                      "Time remaining: 1 years, 1 months, 4 days", "2 hours, 5 minutes, 3 seconds"},
        countdown_row{"twelve_months_and_59_minutes_add_up", "2039-01-05 23:01:00", "2040-01-01",
                      "Time remaining: 0 years, 12 months, 0 days",
                      "0 hours, 59 minutes, 0 seconds"},
        countdown_row{"exactly_zero_left_is_not_passed", "2040-01-01 00:00:00", "2040-01-01",
                      "Time remaining: 0 years, 0 months, 0 days", "0 hours, 0 minutes, 0 seconds"},
        countdown_row{"one_second_past_is_passed", "2040-01-01 00:00:01", "2040-01-01", passed_line,
                      greeting_line_1},
        countdown_row{"the_latest_date_the_prompt_takes", "2030-01-01 00:00:00", "2147483647-12-31",
                      "Time remaining: 2148908369 years, 5 months, 26 days",
                      "0 hours, 0 minutes, 0 seconds"}),
    row_name);

// Each frame reads the clock once, for its totals and its countdown alike: on a clock sped up a
// thousand times, where one of its seconds passes every real millisecond, a frame that read it
// twice would often straddle a second. At one dollar a second, the seconds since start and the
// seconds left then add up to the same in every frame.
TEST(terminal_countdown, each_frame_reads_the_clock_once) {
  terminal_session session({.faketime = "@2030-01-02 00:00:00 x1000"});
  // 31557600 is 365.25 days of 86400 seconds, so this salary earns one dollar a second and a total
  // in dollars reads as a count of seconds.
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_until([&] { return frames_in(session.output()) >= 300; }))
      << session.screen();
  // Matched from just after the dollar sign. At a dollar a second the cents stay 00.
  static const std::regex since_start(R"(^([0-9]+)\.00)");
  static const std::regex left(
      // Between the rows, a carriage return and the cursor's moves.
      R"(Time remaining: ([0-9]+) years, ([0-9]+) months, ([0-9]+) days\r?(?:\x1b\[[0-9;]*[A-Za-z])*)"
      R"(([0-9]+) hours, )"
      R"(([0-9]+) minutes, ([0-9]+) seconds)");
  constexpr std::string_view first_row = "Earnings since program start: $";
  const std::string& output = session.output();
  std::set<long> sums;
  std::size_t frames = 0;
  for (std::size_t at = output.find(first_row); at != std::string::npos;) {
    // A frame runs from one first row to the next. For the last one next is npos, the length below
    // comes out larger than what is left, and substr stops at the end of the output; the loop then
    // ends.
    const std::size_t next = output.find(first_row, at + 1);
    // Kept in a named string because the matches below hold iterators into it.
    const std::string frame = output.substr(at + first_row.size(), next - at - first_row.size());
    at = next;
    std::smatch start;
    std::smatch countdown;
    if (!std::regex_search(frame, start, since_start) ||
        !std::regex_search(frame, countdown, left)) {
      continue;  // the last frame, still being read
    }
    // Undoes the display's split with the same 365 and 30: 10 years, 0 months, 1 day are 3651 days
    // again.
    const long days =
        std::stol(countdown[1]) * 365 + std::stol(countdown[2]) * 30 + std::stol(countdown[3]);
    const long seconds_left =
        ((days * 24 + std::stol(countdown[4])) * 60 + std::stol(countdown[5])) * 60 +
        std::stol(countdown[6]);
    // Seconds since start go up as seconds left go down, so the sum stays at what was left when
    // the program started. Two clock readings on either side of a tick would make it one off, a
    // second entry in the set.
    sums.insert(std::stol(start[1]) + seconds_left);
    ++frames;
  }
  // Frames that do not parse are skipped, so this floor keeps a change of wording from emptying
  // the check on the sums.
  EXPECT_GE(frames, 250U) << testing::PrintToString(output.substr(0, 1000));
  EXPECT_EQ(sums.size(), 1U) << frames << " frames";
}

TEST(terminal_countdown, a_past_date_shows_the_passed_screen_then_asks_again_in_line_mode) {
  terminal_session session({.faketime = frozen_clock});
  // The clock stands one day after both dates: at a dollar a second, 86400.00 since the target
  // date.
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
  // The passed screen fills rows 0 to 4, and the question follows on row 5 of the same screen.
  EXPECT_EQ(session.cursor().row, 5);
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));

  // Typed answers are echoed, can be edited, and each new line starts at column 0.
  session.type(
      "9x\x7f"
      "9\r");  // Backspace, split off the next digit
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  // 9, x, Backspace, 9 leaves 99: the x is gone from the row as well.
  EXPECT_EQ(session.row(5), std::string(salary_prompt) + "99");
  EXPECT_EQ(session.row(6), trimmed(retire_prompt));
  EXPECT_EQ(session.cursor().row, 6);
}

TEST(terminal_countdown, the_next_live_display_takes_its_modes_back) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  EXPECT_FALSE(session.cursor_visible());
  // Taken while the display is up, before Ctrl-C ends the program: these are the modes that the
  // second session's live display must match.
  const termios first_display_modes = session.modes();
  session.type("\x03");
  ASSERT_TRUE(session.wait_for_exit().has_value());

  terminal_session twice({.faketime = frozen_clock});
  // A date already passed brings this session back to its questions in line mode, so the live
  // display that follows has to set its modes a second time.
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
  // The leading @ lets the clock run on from this time, and x10 makes the ten seconds to midnight
  // pass in one real second. Zero left still counts as time remaining; the passed screen comes a
  // second of the faked clock later, with no key typed.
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

// A later display draws on the screen the first one set up: it neither leaves nor re-enters
// it, so nothing flashes; it hides the cursor, then draws its first frame in one write.
TEST(terminal_countdown, a_later_display_begins_with_its_first_frame) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01"));
  // The last question has to be out before the two counts are taken, or its own output and write
  // would be counted with the display's.
  ASSERT_TRUE(session.wait_for_question(count_from_prompt));
  const std::size_t output_before = session.output().size();
  const long writes_before = session.write_calls();
  session.type("2030-01-01\r");
  ASSERT_TRUE(session.wait_for_text("Time remaining: 10 years")) << session.screen();
  // The output and the number of writes are compared with each other, so both are read while the
  // session is frozen, with no frame drawn in between.
  session.freeze();
  const std::string since = session.output().substr(output_before);
  const std::string hide_cursor = "\033[?25l";  // civis, for TERM=xterm-256color
  // A missing hide sequence fails here too: find then gives npos, which is less than nothing.
  EXPECT_LT(since.find(hide_cursor), since.find("Earnings since program start")) << since;
  // Without its last letter the sequence matches both entering the alternate screen (h) and
  // leaving it (l).
  EXPECT_EQ(since.find("\033[?1049"), std::string::npos) << "the alternate screen was toggled";
  // Each frame a write, and perhaps one more that hides the cursor.
  const long writes = session.write_calls() - writes_before;
  const auto frames = static_cast<long>(frames_in(since));
  // Three frames, for example, allow three or four writes: fewer would mean frames sharing a
  // write, more would mean a frame drawn in pieces.
  EXPECT_GE(writes, frames) << since;
  EXPECT_LE(writes, frames + 1) << since;
  session.thaw();
}

}  // namespace
