// What stays on the shell's screen at the end: the last display's frame and the questions after
// it written again, as the terminal showed them, in its character set; and what is left for the
// shell.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "answering.h"
#include "exit_status.h"
#include "faked_clocks.h"
#include "program_texts.h"
#include "shell_screen.h"
#include "table_rows.h"
#include "terminal_session.h"

namespace {

// Keys typed at a later question and not entered belong to the shell when a signal ends the
// program, as they do when one ends cat: only a display's keys are discarded. Entered once
// the program has gone, they make a line of their own.
TEST(terminal_transcript, keys_typed_at_a_later_question_and_not_entered_stay_for_the_shell) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "1", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  const std::string unentered = "echo kept";
  session.type(unentered);
  ASSERT_TRUE(session.wait_for_text(std::string(salary_prompt) + unentered)) << session.screen();
  session.send_signal(SIGTERM);
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_by_signal(status, SIGTERM)) << *status;
  EXPECT_EQ(session.input_waiting(), 0);
  session.type("\r");
  EXPECT_TRUE(session.wait_until([&] {
    return session.input_waiting() == static_cast<int>(unentered.size()) + 1;
  })) << session.input_waiting();
}

// After the end of input: status 0, the terminal given back, and the cursor at the start of
// an empty row, where the shell's prompt goes.
void expect_ended_on_a_line_of_its_own(terminal_session& session) {
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(given_back_as_found(session));
  EXPECT_EQ(session.cursor().col, 0) << session.screen();
  EXPECT_EQ(session.row(session.cursor().row), "") << session.screen();
}

// So ended, the shell's screen shows `outcome`, the rows that the last display left and the
// questions below it, right above the shell's prompt.
void expect_ended_with_outcome(terminal_session& session, const std::vector<std::string>& outcome) {
  ASSERT_NO_FATAL_FAILURE(expect_ended_on_a_line_of_its_own(session));
  const int first = session.cursor().row - static_cast<int>(outcome.size());
  ASSERT_GE(first, 0) << session.screen();
  for (std::size_t i = 0; i < outcome.size(); ++i) {
    EXPECT_EQ(session.row(first + static_cast<int>(i)), outcome[i]) << session.screen();
  }
}

// The passed display of a rate of one a second, counting from a day before the frozen clock:
// its last frame and the greeting after it.
const std::vector<std::string> passed_display_of_a_day = {
    "Earnings since program start: $0.00",
    "Earnings since target date: $86400.00",
    passed_line,
    greeting_line_1,
    greeting_line_2,
};

// So ended: `outcome`, rows in a row, in view, and `last_question` right above the shell's
// prompt.
void expect_outcome_in_view(terminal_session& session, const std::vector<std::string>& outcome,
                            const std::string& last_question) {
  ASSERT_NO_FATAL_FAILURE(expect_ended_on_a_line_of_its_own(session));
  EXPECT_EQ(session.row(session.cursor().row - 1), last_question) << session.screen();
  const std::vector<std::string> rows = session.rows();
  const auto first = std::ranges::find(rows, outcome[0]);
  ASSERT_GE(std::distance(first, rows.end()), std::ssize(outcome)) << session.screen();
  EXPECT_TRUE(std::equal(outcome.begin(), outcome.end(), first)) << session.screen();
}

// Ctrl-D at a question: whether the program then ended with status 0.
bool ended_by_ctrl_d(terminal_session& session) {
  session.type("\x04");
  return ended_with_status(session.wait_for_exit(), 0);
}

// What the program wrote on the shell's screen once it left its own, raw; empty, with a
// failure, if it never left its screen.
std::string written_back(const terminal_session& session) {
  const std::size_t back = session.output().rfind(alternate_screen_off);
  EXPECT_NE(back, std::string::npos) << session.screen();
  return back == std::string::npos ? std::string() : session.output().substr(back);
}

// Under a Latin-1 locale, whose decimal mark is a comma, an answer typed in Latin-1 comes back
// at the end as the bytes the terminal echoed, and the salary and the totals keep the C
// locale's point.
TEST(terminal_transcript, a_latin_1_answer_comes_back_as_typed_and_numbers_keep_their_point) {
  terminal_session session(
      {.faketime = frozen_clock, .environment = {test_locales(), "LC_ALL=fr_FR.ISO-8859-1"}});
  ASSERT_TRUE(type_answers(session, "31557600.0", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Earnings since target date: $86400.00")) << session.screen();
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  const std::string latin_1 = "\xe9 \xf1 \xfc";
  session.type(latin_1 + "\r");
  ASSERT_TRUE(session.wait_for_text("Invalid salary entered.")) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  ASSERT_TRUE(ended_by_ctrl_d(session)) << session.screen();
  const std::string text = written_back(session);
  EXPECT_NE(text.find(salary_prompt + latin_1 + "\r\n"), std::string::npos)
      << testing::PrintToString(text);
  EXPECT_NE(text.find("Earnings since target date: $86400.00"), std::string::npos)
      << testing::PrintToString(text);
}

// The passed frame with the longest totals, of some 300 digits each, is written back whole.
TEST(terminal_transcript, the_longest_totals_are_written_back_whole) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "1.7e308", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  ASSERT_TRUE(ended_by_ctrl_d(session)) << session.screen();
  const std::string text = written_back(session);
  static const std::regex whole(
      "Earnings since program start: \\$[0-9]+\\.[0-9]{2}\r\n"
      "Earnings since target date: \\$[0-9]{300,}\\.[0-9]{2}\r\n"
      "The retire date has already passed\\.\r\n");
  EXPECT_TRUE(std::regex_search(text, whole)) << testing::PrintToString(text);
}

TEST(terminal_transcript, the_outcome_stays_in_view_after_ctrl_d) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.answer(salary_prompt, "100"));
  ASSERT_TRUE(session.wait_for_question(retire_prompt));
  session.type("\x04");
  expect_outcome_in_view(session, passed_display_of_a_day, trimmed(retire_prompt));
  // The first cycle, typed on the shell's screen, stays above it.
  EXPECT_TRUE(session.wait_for_text(std::string(count_from_prompt) + "2030-01-01"))
      << session.screen();
  EXPECT_TRUE(session.wait_for_text(std::string(salary_prompt) + "100")) << session.screen();
}

// Ctrl-S, then Ctrl-D at a question after a display: the hand-back waits for the terminal. A
// SIGTERM then ends it within a second; output let go again (Ctrl-Q) half a second into it,
// the terminal is given back and the outcome written back all the same.
TEST(terminal_transcript, a_signal_during_a_held_hand_back_still_writes_the_outcome_in_real_time) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  session.type("\x13\x04");
  ASSERT_TRUE(session.wait_for_blocked_write()) << "the hand-back is not waiting";
  session.send_signal(SIGTERM);
  ASSERT_TRUE(session.wait_for_system_call(SYS_poll)) << "the handler is not waiting";
  // Half of the handler's second, on the real clock.
  session.wait_until([] { return false; }, std::chrono::milliseconds{500});
  session.type("\x11");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_by_signal(status, SIGTERM)) << *status;
  EXPECT_TRUE(given_back_as_found(session));
  const std::vector<std::string> outcome = {"Earnings since program start: $0.00",
                                            "Earnings since target date: $86400.00", passed_line};
  const std::vector<std::string> rows = session.rows();
  const auto first = std::ranges::find(rows, outcome.front());
  ASSERT_NE(first, rows.end()) << session.screen();
  const auto at = static_cast<std::size_t>(first - rows.begin());
  ASSERT_LE(at + outcome.size(), rows.size()) << session.screen();
  for (std::size_t i = 1; i < outcome.size(); ++i) {
    EXPECT_EQ(rows[at + i], outcome[i]) << session.screen();
  }
}

// Ctrl-D on a half-typed answer at a question after a display, then Ctrl-D again: the refusal
// starts a row of its own on the screen, and so it does in the outcome written back at the end.
TEST(terminal_transcript, a_refusal_after_ctrl_d_on_a_half_typed_answer_keeps_its_own_row) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  session.type("abc\x04");
  ASSERT_TRUE(session.wait_for_text(invalid_salary_line)) << session.screen();
  // The rest of the refused line, which a second Ctrl-D ends with the input.
  ASSERT_TRUE(session.wait_for_read()) << session.screen();
  session.type("\x04");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(given_back_as_found(session));
  const std::vector<std::string> rows = session.rows();
  const auto typed = std::ranges::find(rows, std::string(salary_prompt) + "abc");
  ASSERT_NE(typed, rows.end()) << session.screen();
  ASSERT_NE(typed + 1, rows.end()) << session.screen();
  EXPECT_EQ(*(typed + 1), invalid_salary_line) << session.screen();
}

struct replay_row {
  const char* name;
  bool pasted = false;  // the first cycle's answers in one write, echoed before its questions
  int rows = 24;        // the window's size during the display; 24x80 again before the end
  int columns = 80;
  const char* later_keys = nullptr;  // typed at the salary question after the display
  const char* echoed = nullptr;      // how the terminal showed them
  // How the shell's row above the replay ends: the first cycle's last, as the display found it.
  const char* above = "Enter a date you want to count from (YYYY-MM-DD): 2030-01-01";
  const char* term = "xterm-256color";
};

class replayed_at_the_end : public testing::TestWithParam<replay_row> {};

// Whatever came before, the outcome is written back in whole rows, and only as the terminal
// showed it: a key's escape sequence as the ^[ that the terminal echoed, never its bytes.
TEST_P(replayed_at_the_end, in_whole_rows_as_the_terminal_showed_it) {
  const replay_row& r = GetParam();
  terminal_session session(
      {.term = r.term, .faketime = frozen_clock, .environment = {test_terminfo()}});
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  if (r.pasted) {
    session.type("31557600\r2030-01-01\r2030-01-01\r");
  } else {
    ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
    ASSERT_TRUE(session.answer(retire_prompt, "2030-01-01"));
    // Narrowed once the questions, which would wrap, have been asked.
    ASSERT_TRUE(session.wait_for_question(count_from_prompt));
    session.resize(r.rows, r.columns);
    session.type("2030-01-01\r");
  }
  // The passed message's last row: in a window of a few rows the rest has scrolled away.
  const std::string passed_end =
      std::string(passed_line)
          .substr(std::strlen(passed_line) / static_cast<std::size_t>(r.columns) *
                  static_cast<std::size_t>(r.columns));
  ASSERT_TRUE(session.wait_for_text(passed_end) && session.wait_for_read()) << session.screen();
  if (r.columns < 80) {
    // The greeting starts a row of its own, however the passed message wrapped.
    const std::string greeting_start =
        std::string(greeting_line_1).substr(0, static_cast<std::size_t>(r.columns));
    const std::vector<std::string> rows = session.rows();
    EXPECT_NE(std::ranges::find(rows, greeting_start), rows.end()) << session.screen();
    session.resize(24, 80);
    ASSERT_TRUE(session.wait_for_read());
  }
  std::vector<std::string> outcome = {"Earnings since program start: $0.00",
                                      "Earnings since target date: $86400.00", passed_line,
                                      greeting_line_1, greeting_line_2};
  const std::size_t typed_at = session.output().size();
  if (r.later_keys != nullptr) {
    session.type(std::string(r.later_keys) + "\r");
    ASSERT_TRUE(session.wait_for_text(invalid_salary_line)) << session.screen();
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
    outcome.insert(outcome.end(), {std::string(salary_prompt) + r.echoed, invalid_salary_line,
                                   greeting_line_1, greeting_line_2});
  }
  outcome.push_back(trimmed(salary_prompt));
  session.type("\x04");
  expect_ended_with_outcome(session, outcome);
  if (r.above != nullptr) {
    const int above_row = session.cursor().row - static_cast<int>(outcome.size()) - 1;
    ASSERT_GE(above_row, 0) << session.screen();
    EXPECT_TRUE(session.row(above_row).ends_with(r.above)) << session.screen();
  }
  if (r.later_keys != nullptr) {
    EXPECT_EQ(session.output().find(r.later_keys, typed_at), std::string::npos)
        << "the typed bytes were written back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    terminal_transcript, replayed_at_the_end,
    testing::Values(replay_row{.name = "typed_answers"},
                    // Echoed as they arrived, the answers come before or among the questions.
                    replay_row{.name = "pasted_answers", .pasted = true, .above = "(YYYY-MM-DD):"},
                    // The shell's screen, narrowed and widened again, keeps no rows whole.
                    replay_row{.name = "a_window_too_narrow_for_the_passed_message",
                               .rows = 6,
                               .columns = 30,
                               .above = nullptr},
                    replay_row{.name = "arrow_keys_at_a_later_question",
                               .later_keys = "\x1b[H\x1b[A\x1b[Dabc",
                               .echoed = "^[[H^[[A^[[Dabc"},
                    replay_row{.name = "a_terminal_reset_at_a_later_question",
                               .later_keys = "\x16\x1b"
                                             "c",
                               .echoed = "^[c"},
                    replay_row{.name = "the_alternate_screen_at_a_later_question",
                               .later_keys = "\x1b[?1049h",
                               .echoed = "^[[?1049h"},
                    replay_row{.name = "a_hidden_cursor_at_a_later_question",
                               .later_keys = "\x1b[?25l",
                               .echoed = "^[[?25l"},
                    replay_row{.name = "strings_padded_past_512_bytes", .term = "test-padded"},
                    replay_row{.name = "a_cursor_report_at_a_later_question",
                               .later_keys = "\x1b[6n",
                               .echoed = "^[[6n"}),
    row_name);

struct unshown_row {
  const char* name;
  input_source standard_input;  // the program's terminal, or another one
  bool echo_off = false;        // as after `stty -echo`
};

class answers_never_shown : public testing::TestWithParam<unshown_row> {};

// Typed with the terminal's echo off, or on another terminal, which echoes them there, the
// answers were never shown on the program's terminal, and are not written back on it either:
// only what the terminal showed is.
TEST_P(answers_never_shown, are_not_written_back) {
  const unshown_row& r = GetParam();
  // Wide enough for the questions, which follow each other on one line when nothing echoes.
  terminal_session session({.columns = 200,
                            .faketime = frozen_clock,
                            .standard_input = r.standard_input,
                            .echo_off = r.echo_off});
  const auto answer = [&](const std::string& text) {
    if (r.standard_input == input_source::terminal) {
      session.type(text);
    } else {
      session.send_input(text);
    }
  };
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  answer("31557600\r2030-01-01\r2030-01-01\r");
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  answer("424242\r");
  ASSERT_TRUE(session.wait_for_question(retire_prompt));
  answer("\x04");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(session.wait_for_text(std::string(salary_prompt) + trimmed(retire_prompt)))
      << session.screen();
  EXPECT_EQ(session.screen().find("424242"), std::string::npos) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_transcript, answers_never_shown,
    testing::Values(unshown_row{"typed_with_echo_off", input_source::terminal, true},
                    unshown_row{"from_another_terminal", input_source::other_terminal}),
    row_name);

// As `printf ... | salary-ticker`: nothing is echoed, so each question follows the last.
TEST(terminal_transcript, the_outcome_stays_in_view_after_piped_answers) {
  terminal_session session({.faketime = frozen_clock, .standard_input = input_source::pipe});
  session.send_input("31557600\n2030-01-01\n2030-01-01\n");
  session.close_input();
  expect_outcome_in_view(session, passed_display_of_a_day, trimmed(salary_prompt));
}

}  // namespace
