#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

// Frozen, so every total on the first frame is known to the cent.
constexpr const char* frozen_clock = "2030-01-02 00:00:00";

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
    EXPECT_TRUE(session.wait_for_screen({
        std::string("Earnings since program start: ") + r.since_start,
        std::string("Earnings since target date: ") + r.since_count_from,
        "Time remaining: 10 years, 0 months, 1 days",
        "0 hours, 0 minutes, 0 seconds",
    })) << session.screen();
  }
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

// In Havana midnight came twice on 2013-11-03; the count-from date means the first of them,
// whichever retirement date was converted before it (one in summer time, one in winter time).
TEST(terminal_display, a_double_midnight_counts_from_the_first_whatever_was_typed_before) {
  for (const char* retire : {"2040-07-01", "2040-01-01"}) {
    SCOPED_TRACE(std::string("retiring ") + retire);
    terminal_session session({.time_zone = "America/Havana", .faketime = "2013-11-05 00:00:00"});
    ASSERT_TRUE(type_answers(session, "31557600", retire, "2013-11-03")) << session.screen();
    // From 00:00 CDT on the 3rd (04:00 UTC) to 00:00 CST on the 5th (05:00 UTC): 49 hours.
    EXPECT_TRUE(session.wait_until([&] {
      return session.row(1) == "Earnings since target date: $176400.00";
    })) << session.screen();
  }
}
