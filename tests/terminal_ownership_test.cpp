#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

constexpr const char* frozen_clock = "2030-01-02 00:00:00";
constexpr const char* alternate_screen_on = "\033[?1049h";
constexpr const char* alternate_screen_off = "\033[?1049l";

bool ended_with_status(const std::optional<int>& status, int exit_status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status;
}

bool ended_by_signal(const std::optional<int>& status, int signal_number) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
}

// Whether the terminal shows the shell's own screen, which the program's output last left.
bool on_shell_screen(const terminal_session& session) {
  const std::size_t on = session.output().rfind(alternate_screen_on);
  return on == std::string::npos || session.output().rfind(alternate_screen_off) > on;
}

struct refusal_row {
  const char* name;
  std::optional<std::string> term;
  output_target standard_output;
  const char* named;  // what the message must name
};

void PrintTo(const refusal_row& row, std::ostream* out) {
  *out << row.name;
}

class refused_at_start : public testing::TestWithParam<refusal_row> {};

TEST_P(refused_at_start, before_the_first_question_with_one_line_on_standard_error) {
  const refusal_row& r = GetParam();
  terminal_session session(
      {.term = r.term, .standard_output = r.standard_output, .standard_error_apart = true});
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  const std::string message = session.standard_error();
  EXPECT_TRUE(message.starts_with("salary-ticker: ")) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_NE(message.find(r.named), std::string::npos) << message;
  EXPECT_EQ(session.standard_output(), "");
  EXPECT_EQ(session.output(), "") << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
}

INSTANTIATE_TEST_SUITE_P(
    terminal_ownership, refused_at_start,
    testing::Values(
        refusal_row{"output_to_a_file", "xterm-256color", output_target::file, "standard output"},
        refusal_row{"output_to_a_pipe", "xterm-256color", output_target::pipe, "standard output"},
        refusal_row{"term_dumb", "dumb", output_target::terminal, "'dumb'"},
        refusal_row{"term_unknown", "no-such-terminal", output_target::terminal,
                    "'no-such-terminal'"},
        refusal_row{"term_unset", std::nullopt, output_target::terminal, "TERM is not set"},
        refusal_row{"term_empty", "", output_target::terminal, "TERM is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal description without a screen of its own: the display draws over the shell's.
TEST(terminal_ownership, a_terminal_without_an_own_screen_still_shows_the_display) {
  terminal_session session({.term = "vt100", .faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(session.wait_until([&] {
    return session.row(1) == "Earnings since target date: $86400.00";
  })) << session.screen();
}

enum class moment {
  prompt_before_display,  // at the retirement date's prompt of the first cycle
  display,
  prompt_after_display,  // at the salary prompt after a display has passed
};

struct signal_row {
  const char* name;
  moment when;
  const char* keys;  // typed to send it; none: sent with kill
  int signal_number;
};

void PrintTo(const signal_row& row, std::ostream* out) {
  *out << row.name;
}

class ended_by : public testing::TestWithParam<signal_row> {};

TEST_P(ended_by, the_signal_with_the_terminal_given_back) {
  const signal_row& r = GetParam();
  terminal_session session({.faketime = frozen_clock});
  // The question that stays on the shell's screen as its last line, with its answer.
  std::string last_line;
  switch (r.when) {
    case moment::prompt_before_display:
      ASSERT_TRUE(session.answer(salary_prompt, "1"));
      ASSERT_TRUE(session.wait_for_prompt(retire_prompt) && session.wait_for_read());
      last_line = trimmed(retire_prompt);
      break;
    case moment::display:
      ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
      ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
      last_line = std::string(count_from_prompt) + "2030-01-01";
      break;
    case moment::prompt_after_display:
      ASSERT_TRUE(type_answers(session, "1", "2030-01-01", "2030-01-01"));
      ASSERT_TRUE(session.wait_for_text(passed_line));
      ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
      last_line = std::string(count_from_prompt) + "2030-01-01";
      break;
  }
  if (r.keys != nullptr) {
    session.type(r.keys);
  } else {
    session.send_signal(r.signal_number);
  }
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_by_signal(status, r.signal_number)) << *status;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_TRUE(on_shell_screen(session)) << session.screen();
  // The shell's prompt comes at the start of the line below the last question.
  const VTermPos at = session.cursor();
  EXPECT_EQ(at.col, 0) << session.screen();
  EXPECT_TRUE(session.row(at.row - 1).starts_with(last_line)) << session.screen();
  EXPECT_EQ(session.row(at.row), "") << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_ownership, ended_by,
    testing::Values(
        signal_row{"ctrl_c_at_a_first_prompt", moment::prompt_before_display, "\x03", SIGINT},
        signal_row{"sigterm_at_a_first_prompt", moment::prompt_before_display, nullptr, SIGTERM},
        signal_row{"ctrl_c_during_the_display", moment::display, "\x03", SIGINT},
        signal_row{"ctrl_backslash_during_the_display", moment::display, "\x1c", SIGQUIT},
        signal_row{"sigterm_during_the_display", moment::display, nullptr, SIGTERM},
        signal_row{"sighup_during_the_display", moment::display, nullptr, SIGHUP},
        signal_row{"sigusr1_during_the_display", moment::display, nullptr, SIGUSR1},
        signal_row{"sigusr2_during_the_display", moment::display, nullptr, SIGUSR2},
        signal_row{"sigalrm_during_the_display", moment::display, nullptr, SIGALRM},
        signal_row{"sigvtalrm_during_the_display", moment::display, nullptr, SIGVTALRM},
        signal_row{"sigprof_during_the_display", moment::display, nullptr, SIGPROF},
        signal_row{"sigpipe_during_the_display", moment::display, nullptr, SIGPIPE},
        signal_row{"sigsegv_during_the_display", moment::display, nullptr, SIGSEGV},
        signal_row{"sigabrt_during_the_display", moment::display, nullptr, SIGABRT},
        signal_row{"sigrtmin_during_the_display", moment::display, nullptr, SIGRTMIN},
        signal_row{"ctrl_c_at_a_prompt_after_a_display", moment::prompt_after_display, "\x03",
                   SIGINT},
        signal_row{"ctrl_backslash_at_a_prompt_after_a_display", moment::prompt_after_display,
                   "\x1c", SIGQUIT},
        signal_row{"sigterm_at_a_prompt_after_a_display", moment::prompt_after_display, nullptr,
                   SIGTERM},
        signal_row{"sighup_at_a_prompt_after_a_display", moment::prompt_after_display, nullptr,
                   SIGHUP}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a real shell's job control: stopped with Ctrl-Z at a question after a display and
// brought back with `fg`, the shell's line is where the cursor returns when the program ends.
// The answers go on one line, so that the first display starts in the middle of a line.
TEST(terminal_ownership, after_ctrl_z_and_fg_the_shell_line_stays_the_last_before_its_prompt) {
  terminal_session session(
      {.command = {"bash", "--norc", "--noprofile", "-i"}, .faketime = frozen_clock});
  ASSERT_TRUE(session.wait_for_text("bash-")) << session.screen();  // its prompt
  session.type(std::string(program_under_test()) + "\r");
  ASSERT_TRUE(session.answer(salary_prompt, "1 2030-01-01 2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read_in_foreground())
      << session.screen();
  session.type("\x1a");
  ASSERT_TRUE(session.wait_for_text("Stopped")) << session.screen();
  session.type("fg\r");
  // Resumed, it reads the salary again once curses has entered its screen again.
  ASSERT_TRUE(session.wait_for_read_in_foreground()) << session.screen();
  session.type("\x1c");
  ASSERT_TRUE(session.wait_for_text("Quit")) << session.screen();
  const std::vector<std::string> rows = session.rows();
  const auto quit = std::find_if(rows.begin(), rows.end(),
                                 [](const std::string& row) { return row.starts_with("Quit"); });
  ASSERT_NE(quit, rows.begin());
  // The line that bash writes for `fg`, the program's path, which a long path wraps.
  const std::string& shell_line = *(quit - 1);
  EXPECT_TRUE(!shell_line.empty() && std::string_view(program_under_test()).ends_with(shell_line))
      << session.screen();
}

// Under nohup or `trap '' HUP` the display goes on after a SIGHUP.
TEST(terminal_ownership, an_ignored_sighup_stays_ignored) {
  // Ten times as fast: a frame every tenth of a second.
  terminal_session session({.faketime = "@2030-01-02 00:00:00 x10", .ignored_signals = {SIGHUP}});
  ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  session.send_signal(SIGHUP);
  const std::size_t bytes_before = session.bytes_read();
  // The next frame, and more.
  EXPECT_TRUE(session.wait_until([&] { return session.bytes_read() > bytes_before + 200; }));
  EXPECT_FALSE(session.wait_for_exit(std::chrono::milliseconds{0}).has_value());
}

// The moment that screen mode is entered, when the terminal is between the shell's modes and
// the display's: a signal then must find it in one or the other, and put the shell's back.
TEST(terminal_ownership, a_signal_as_the_display_starts_gives_the_terminal_back) {
  constexpr int runs = 200;
  int broken = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    terminal_session session;
    session.type("1\r2040-01-01\r2020-01-01\r");
    ASSERT_TRUE(session.wait_until([&] {
      return session.output().find(alternate_screen_on) != std::string::npos;
    })) << session.screen();
    session.send_signal(SIGINT);
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << session.screen();
    const bool given_back = ended_by_signal(status, SIGINT) &&
                            same_modes(session.modes(), session.modes_at_start()) &&
                            session.cursor_visible() && on_shell_screen(session);
    if (!given_back) {
      ++broken;
      ADD_FAILURE() << "status " << *status << ", "
                    << same_modes(session.modes(), session.modes_at_start()).message()
                    << (session.cursor_visible() ? "" : ", the cursor hidden")
                    << (on_shell_screen(session) ? "" : ", the display's screen still on");
    }
  }
  RecordProperty("broken_runs", broken);
}

struct hang_up_row {
  const char* name;
  bool during_display;  // else at the first prompt
};

void PrintTo(const hang_up_row& row, std::ostream* out) {
  *out << row.name;
}

class hung_up : public testing::TestWithParam<hang_up_row> {};

// The window closed under nohup: nothing can show the program again, so it ends.
TEST_P(hung_up, a_terminal_that_hangs_up_is_let_go_within_2_seconds) {
  const hang_up_row& r = GetParam();
  terminal_session session({.faketime = frozen_clock, .ignored_signals = {SIGHUP}});
  if (r.during_display) {
    ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  } else {
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  }
  session.hang_up();
  const std::optional<int> status = session.wait_for_exit(std::chrono::seconds{2});
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the hang-up";
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
}

INSTANTIATE_TEST_SUITE_P(terminal_ownership, hung_up,
                         testing::Values(hang_up_row{"during_the_display", true},
                                         hang_up_row{"at_a_prompt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// After the end of input, the shell's screen shows what the last display showed and the
// questions below it, then the shell's prompt at the start of the next line.
void expect_outcome_in_view(terminal_session& session, const std::string& last_question) {
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_TRUE(on_shell_screen(session)) << session.screen();
  const VTermPos at = session.cursor();
  EXPECT_EQ(at.col, 0) << session.screen();
  EXPECT_EQ(session.row(at.row), "") << session.screen();
  EXPECT_EQ(session.row(at.row - 1), last_question) << session.screen();
  const std::vector<std::string> outcome = {
      "Earnings since program start: $0.00",
      "Earnings since target date: $86400.00",
      passed_line,
      greeting_line_1,
      greeting_line_2,
  };
  const std::vector<std::string> rows = session.rows();
  const auto first = std::find(rows.begin(), rows.end(), outcome[0]);
  ASSERT_NE(first, rows.end()) << session.screen();
  EXPECT_TRUE(std::equal(outcome.begin(), outcome.end(), first)) << session.screen();
}

TEST(terminal_ownership, the_outcome_stays_in_view_after_ctrl_d) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.answer(salary_prompt, "100"));
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt) && session.wait_for_read());
  session.type("\x04");
  expect_outcome_in_view(session, trimmed(retire_prompt));
  // The first cycle, typed on the shell's screen, stays above it.
  EXPECT_TRUE(session.wait_for_text(std::string(count_from_prompt) + "2030-01-01"))
      << session.screen();
  EXPECT_TRUE(session.wait_for_text(std::string(salary_prompt) + "100")) << session.screen();
}

// As `salary-ticker < answers`: nothing is echoed, so each question follows the last.
TEST(terminal_ownership, the_outcome_stays_in_view_after_a_file_of_answers) {
  terminal_session session({.faketime = frozen_clock, .standard_input = input_source::pipe});
  session.send_input("31557600\n2030-01-01\n2030-01-01\n");
  session.close_input();
  expect_outcome_in_view(session, trimmed(salary_prompt));
}

}  // namespace
