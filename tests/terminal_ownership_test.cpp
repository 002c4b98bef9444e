#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

struct refusal_row {
  const char* name;
  std::optional<std::string> term;
  output_target standard_output;
  const char* named;  // what the message must name
  // The message on the terminal, where a TERM that it quoted raw would act, instead of apart.
  bool message_on_terminal = false;
  std::vector<std::string> environment = {};
  std::vector<std::string> command = {};  // the program under another command
  int columns = 80;
};

class refused_at_start : public testing::TestWithParam<refusal_row> {};

TEST_P(refused_at_start, before_the_first_question_with_one_line_on_standard_error) {
  const refusal_row& r = GetParam();
  terminal_session session({.command = r.command,
                            .columns = r.columns,
                            .term = r.term,
                            .standard_output = r.standard_output,
                            .standard_error_apart = !r.message_on_terminal,
                            .environment = r.environment});
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  // On the terminal, the line ends as the terminal's newline translation makes it.
  const std::string message = r.message_on_terminal
                                  ? session.output().substr(0, session.output().find("\r\n")) + "\n"
                                  : session.standard_error();
  EXPECT_TRUE(message.starts_with("salary-ticker: ")) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_NE(message.find(r.named), std::string::npos) << message;
  EXPECT_EQ(session.standard_output(), "");
  if (r.message_on_terminal) {
    EXPECT_EQ(session.output(), message.substr(0, message.size() - 1) + "\r\n");
    EXPECT_EQ(session.output().find('\033'), std::string::npos) << session.output();
    EXPECT_TRUE(on_shell_screen(session));
    EXPECT_TRUE(session.cursor_visible());
  } else {
    EXPECT_EQ(session.output(), "") << session.screen();
  }
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
}

INSTANTIATE_TEST_SUITE_P(
    terminal_ownership, refused_at_start,
    testing::Values(
        refusal_row{"output_to_a_file", "xterm-256color", output_target::file,
                    "standard output is not a terminal"},
        refusal_row{"output_to_a_pipe", "xterm-256color", output_target::pipe,
                    "standard output is not a terminal"},
        refusal_row{"term_dumb", "dumb", output_target::terminal, "'dumb'"},
        refusal_row{"term_unknown", "no-such-terminal", output_target::terminal,
                    "'no-such-terminal' (TERM) is not in the terminal database"},
        refusal_row{"term_unset", std::nullopt, output_target::terminal, "TERM is not set"},
        refusal_row{"term_empty", "", output_target::terminal, "TERM is not set"},
        refusal_row{.name = "term_with_escape_sequences",
                    .term = "\033[?1049h\033[?25lxterm",
                    .standard_output = output_target::terminal,
                    .named = "'\\x1b[?1049h\\x1b[?25lxterm' (TERM)",
                    .message_on_terminal = true},
        refusal_row{.name = "term_with_a_newline",
                    .term = "xterm\nvt100",
                    .standard_output = output_target::terminal,
                    .named = "'xterm\\x0avt100' (TERM)",
                    .message_on_terminal = true},
        refusal_row{.name = "term_of_10_kib",
                    .term = std::string(10240, 'x'),
                    .standard_output = output_target::terminal,
                    .named = "TERM is 10240 bytes long",
                    .message_on_terminal = true},
        refusal_row{
            .name = "term_long_but_within_what_curses_reads",
            .term = std::string(500, 'x'),
            .standard_output = output_target::terminal,
            .named = "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' "
                     "(TERM) is not in the terminal database"},
        refusal_row{.name = "a_type_that_clears_but_cannot_move_the_cursor",
                    .term = "test-clear-only",
                    .standard_output = output_target::terminal,
                    .named = "'test-clear-only' (TERM) cannot clear the screen and move the cursor",
                    .environment = {test_terminfo()}},
        refusal_row{.name = "a_type_that_moves_the_cursor_but_cannot_clear",
                    .term = "test-cup-only",
                    .standard_output = output_target::terminal,
                    .named = "'test-cup-only' (TERM) cannot clear the screen and move the cursor",
                    .environment = {test_terminfo()}},
        refusal_row{.name = "a_hardcopy_terminal",
                    .term = "test-hardcopy",
                    .standard_output = output_target::terminal,
                    .named = "'test-hardcopy' (TERM) is a hardcopy terminal",
                    .environment = {test_terminfo()}},
        refusal_row{.name = "a_generic_type",
                    .term = "test-generic",
                    .standard_output = output_target::terminal,
                    .named = "a generic type",
                    .environment = {test_terminfo()}},
        refusal_row{.name = "lines_and_columns_beyond_curses",
                    .term = "xterm-256color",
                    .standard_output = output_target::terminal,
                    .named = "32767",
                    .environment = {"LINES=100000", "COLUMNS=100000"}},
        refusal_row{.name = "lines_alone_beyond_curses",
                    .term = "xterm-256color",
                    .standard_output = output_target::terminal,
                    .named = "32767",
                    .environment = {"LINES=32768"}},
        refusal_row{.name = "columns_alone_beyond_curses",
                    .term = "xterm-256color",
                    .standard_output = output_target::terminal,
                    .named = "32767",
                    .environment = {"COLUMNS=32768"}},
        refusal_row{.name = "a_window_wider_than_curses_can_draw",
                    .term = "xterm-256color",
                    .standard_output = output_target::terminal,
                    .named = "32767",
                    .columns = 32768},
        // The window's size unknown, as `stty rows 0 cols 0` leaves it: curses would take the
        // description's.
        refusal_row{
            .name = "a_description_larger_than_curses_on_a_window_of_unknown_size",
            .term = "test-huge",
            .standard_output = output_target::terminal,
            .named = "32767",
            .environment = {test_terminfo()},
            .command = {"sh", "-c", "stty rows 0 cols 0 && exec \"$0\"", program_under_test()}},
        // As `setsid -w salary-ticker`: its output's terminal controls another session.
        refusal_row{.name = "not_the_controlling_terminal",
                    .term = "xterm-256color",
                    .standard_output = output_target::terminal,
                    .named = "controlling terminal",
                    .command = {"setsid", "-w", program_under_test()}}),
    row_name);

struct accepted_start_row {
  const char* name;
  std::vector<std::string> arguments = {};
  std::vector<std::string> environment = {};
};

class accepted_at_start : public testing::TestWithParam<accepted_start_row> {};

// Not refused: the greeting and the first question, as with no arguments and no sizes given.
// Arguments are not read; a size curses can hold is taken, and one that curses ignores (not a
// number) is not a refusal either.
TEST_P(accepted_at_start, asks_the_first_question) {
  const accepted_start_row& r = GetParam();
  std::vector<std::string> command = {program_under_test()};
  command.insert(command.end(), r.arguments.begin(), r.arguments.end());
  terminal_session session(
      {.command = command, .faketime = frozen_clock, .environment = r.environment});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  EXPECT_EQ(session.row(0), greeting_line_1) << session.screen();
  EXPECT_EQ(session.row(1), greeting_line_2) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_ownership, accepted_at_start,
    testing::Values(accepted_start_row{.name = "help_asked_for", .arguments = {"--help"}},
                    accepted_start_row{.name = "three_arguments", .arguments = {"x", "y", "z"}},
                    accepted_start_row{.name = "lines_and_columns_of_exactly_32767",
                                       .environment = {"LINES=32767", "COLUMNS=32767"}},
                    accepted_start_row{.name = "lines_that_curses_ignores",
                                       .environment = {"LINES=40000x"}}),
    row_name);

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
  const char* term = "xterm-256color";  // vt100 has no screen of its own
  bool pasted = false;           // the answers in one write, which the terminal echoes all at once
  bool switches_screens = true;  // false: the terminal ignores the switch that TERM describes
  std::vector<std::string> environment = {};
  bool own_screen = true;  // TERM describes a screen of the program's own (smcup, rmcup)
};

// What the terminal must show last when the signal comes, and whether the cursor then stands
// at a line's start.
struct last_rows {
  std::vector<std::string> rows;
  bool at_line_start;
  const char* last_row_end = nullptr;  // how the last row ends, where its start may vary
};

// Answers the first cycle, the display then running (retiring in ten years) or passed.
bool answer_first_cycle(terminal_session& session, const signal_row& r, const char* retire) {
  if (!r.pasted) {
    return type_answers(session, "1", retire, "2030-01-01");
  }
  if (!session.wait_for_prompt(salary_prompt) || !session.wait_for_read()) {
    return false;
  }
  session.type("1\r" + std::string(retire) + "\r2030-01-01\r");
  return true;
}

last_rows reach(terminal_session& session, const signal_row& r) {
  const bool own_screen = r.own_screen;
  switch (r.when) {
    case moment::prompt_before_display:
      EXPECT_TRUE(session.answer(salary_prompt, "1"));
      EXPECT_TRUE(session.wait_for_prompt(retire_prompt) && session.wait_for_read());
      return {{trimmed(retire_prompt)}, false};
    case moment::display: {
      EXPECT_TRUE(answer_first_cycle(session, r, "2040-01-01"));
      EXPECT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
      // Keys the display does not read, which must not reach the shell either.
      session.type("echo LEAKED\r");
      EXPECT_TRUE(session.wait_until([&] { return session.input_waiting() > 0; }));
      if (!own_screen) {
        return {{"Time remaining: 10 years, 0 months, 1 days", "0 hours, 0 minutes, 0 seconds"},
                false};
      }
      if (!r.pasted) {
        return {{std::string(count_from_prompt) + "2030-01-01"}, true};
      }
      // Echoed as it arrived, before or among the questions that followed: the last of them
      // ends the last row, wherever it began.
      return {{}, true, "(YYYY-MM-DD):"};
    }
    case moment::prompt_after_display:
      EXPECT_TRUE(answer_first_cycle(session, r, "2030-01-01"));
      EXPECT_TRUE(session.wait_for_text(passed_line)) << session.screen();
      EXPECT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
      return {{"Earnings since program start: $0.00", "Earnings since target date: $0.00",
               passed_line, greeting_line_1, greeting_line_2, trimmed(salary_prompt)},
              false};
  }
  return {};
}

class ended_by : public testing::TestWithParam<signal_row> {};

// Keys typed at a later question and not entered belong to the shell when a signal ends the
// program, as they do when one ends cat: only a display's keys are discarded. Entered once
// the program has gone, they make a line of their own.
TEST(terminal_ownership, keys_typed_at_a_later_question_and_not_entered_stay_for_the_shell) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "1", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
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

TEST_P(ended_by, the_signal_with_the_terminal_given_back) {
  const signal_row& r = GetParam();
  terminal_session session({.term = r.term,
                            .switches_screens = r.switches_screens,
                            .faketime = frozen_clock,
                            .environment = r.environment});
  const last_rows last = reach(session, r);
  ASSERT_FALSE(testing::Test::HasFailure()) << session.screen();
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
  EXPECT_EQ(session.input_waiting(), 0) << "typed keys left for the shell";
  // The shell writes a newline of its own after a job that SIGINT ended, as after cat; any
  // other signal has the program end the line, so that the shell's prompt starts a line.
  const VTermPos at = session.cursor();
  const bool line_ended = r.signal_number != SIGINT || last.at_line_start;
  int last_row = at.row;
  if (line_ended) {
    EXPECT_EQ(at.col, 0) << session.screen();
    EXPECT_EQ(session.row(at.row), "") << session.screen();
    --last_row;
  } else {
    EXPECT_EQ(static_cast<std::size_t>(at.col), session.row(at.row).size()) << session.screen();
  }
  const int first_row = last_row + 1 - static_cast<int>(last.rows.size());
  ASSERT_GE(first_row, 0) << session.screen();
  for (std::size_t i = 0; i < last.rows.size(); ++i) {
    // Ctrl-C is echoed after the question it interrupts.
    EXPECT_TRUE(session.row(first_row + static_cast<int>(i)).starts_with(last.rows[i]))
        << last.rows[i] << " not in:\n"
        << session.screen();
  }
  if (last.last_row_end != nullptr) {
    EXPECT_TRUE(session.row(last_row).ends_with(last.last_row_end)) << session.screen();
  }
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
        signal_row{"sigbus_during_the_display", moment::display, nullptr, SIGBUS},
        signal_row{"sigabrt_during_the_display", moment::display, nullptr, SIGABRT},
        signal_row{"sigrtmin_during_the_display", moment::display, nullptr, SIGRTMIN},
        signal_row{"sigrtmax_during_the_display", moment::display, nullptr, SIGRTMAX},
        signal_row{"ctrl_c_at_a_prompt_after_a_display", moment::prompt_after_display, "\x03",
                   SIGINT},
        signal_row{"ctrl_backslash_at_a_prompt_after_a_display", moment::prompt_after_display,
                   "\x1c", SIGQUIT},
        signal_row{"sigterm_at_a_prompt_after_a_display", moment::prompt_after_display, nullptr,
                   SIGTERM},
        signal_row{"sighup_at_a_prompt_after_a_display", moment::prompt_after_display, nullptr,
                   SIGHUP},
        signal_row{"ctrl_c_during_the_display_after_pasted_answers", moment::display, "\x03",
                   SIGINT, "xterm-256color", true},
        signal_row{"sigterm_during_the_display_after_pasted_answers", moment::display, nullptr,
                   SIGTERM, "xterm-256color", true},
        signal_row{"ctrl_c_at_a_prompt_after_a_display_of_pasted_answers",
                   moment::prompt_after_display, "\x03", SIGINT, "xterm-256color", true},
        signal_row{.name = "ctrl_c_during_the_display_on_vt100",
                   .when = moment::display,
                   .keys = "\x03",
                   .signal_number = SIGINT,
                   .term = "vt100",
                   .own_screen = false},
        signal_row{.name = "sigterm_during_the_display_on_vt100",
                   .when = moment::display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "vt100",
                   .own_screen = false},
        signal_row{.name = "ctrl_c_at_a_prompt_after_a_display_on_vt100",
                   .when = moment::prompt_after_display,
                   .keys = "\x03",
                   .signal_number = SIGINT,
                   .term = "vt100",
                   .own_screen = false},
        signal_row{.name = "sigterm_at_a_prompt_after_a_display_on_vt100",
                   .when = moment::prompt_after_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "vt100",
                   .own_screen = false},
        // Where leaving screen mode does not show the cursor again by itself, as libvterm's
        // and tmux's alternate screens do, only the leave strings' cnorm can.
        signal_row{.name = "sigterm_during_the_display_where_only_cnorm_shows_the_cursor",
                   .when = moment::display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "test-one-screen",
                   .environment = {test_terminfo()},
                   .own_screen = false},
        // Strings that give the terminal back, padded to several times 512 bytes.
        signal_row{.name = "ctrl_c_during_the_display_with_padded_strings",
                   .when = moment::display,
                   .keys = "\x03",
                   .signal_number = SIGINT,
                   .term = "test-padded",
                   .environment = {test_terminfo()}},
        signal_row{.name = "sigterm_at_a_prompt_after_a_display_with_padded_strings",
                   .when = moment::prompt_after_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "test-padded",
                   .environment = {test_terminfo()}},
        // Then the outcome is in view twice, but each time in rows of its own.
        signal_row{"ctrl_c_at_a_prompt_after_a_display_where_the_terminal_keeps_one_screen",
                   moment::prompt_after_display, "\x03", SIGINT, "xterm-256color", false, false}),
    row_name);

// Under nohup or `trap '' HUP` the display goes on after a SIGHUP.
TEST(terminal_ownership, an_ignored_sighup_stays_ignored) {
  // Ten times as fast: a frame every tenth of a second.
  terminal_session session({.faketime = fast_clock, .ignored_signals = {SIGHUP}});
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
  // The answers from a pipe that stays open, as in `sleep 600 | salary-ticker`.
  input_source standard_input = input_source::terminal;
  // The pipe then ends: a terminal that has hung up is not handed back either.
  bool then_end_input = false;
  // After a passed display, Ctrl-S then Ctrl-D: the outcome written back waits for the
  // terminal, which hangs up meanwhile.
  bool during_hand_back = false;
};

class hung_up : public testing::TestWithParam<hang_up_row> {};

// The window closed under nohup: nothing can show the program again, so it ends.
TEST_P(hung_up, a_terminal_that_hangs_up_is_let_go_within_2_seconds) {
  const hang_up_row& r = GetParam();
  terminal_session session(
      {.faketime = frozen_clock, .standard_input = r.standard_input, .ignored_signals = {SIGHUP}});
  if (r.during_display) {
    ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  } else if (r.during_hand_back) {
    ASSERT_TRUE(type_answers(session, "1", "2030-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
    session.type("\x13\x04");
    ASSERT_TRUE(session.wait_for_blocked_write()) << "the hand-back is not waiting";
  } else {
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  }
  session.hang_up();
  if (r.then_end_input) {
    session.close_input();
  }
  const std::optional<int> status = session.wait_for_exit(std::chrono::seconds{2});
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the hang-up";
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
}

INSTANTIATE_TEST_SUITE_P(
    terminal_ownership, hung_up,
    testing::Values(hang_up_row{"during_the_display", true}, hang_up_row{"at_a_prompt", false},
                    hang_up_row{"at_a_prompt_with_answers_from_a_pipe", false, input_source::pipe},
                    hang_up_row{"at_a_prompt_then_the_end_of_piped_input", false,
                                input_source::pipe, true},
                    hang_up_row{.name = "during_the_outcome_written_back_at_the_end",
                                .during_display = false,
                                .during_hand_back = true}),
    row_name);

// After the end of input, the shell's screen shows `outcome`, the rows that the last display
// left and the questions below it, then the shell's prompt at the start of the next line.
void expect_ended_with_outcome(terminal_session& session, const std::vector<std::string>& outcome) {
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_TRUE(on_shell_screen(session)) << session.screen();
  const VTermPos at = session.cursor();
  EXPECT_EQ(at.col, 0) << session.screen();
  EXPECT_EQ(session.row(at.row), "") << session.screen();
  const int first = at.row - static_cast<int>(outcome.size());
  ASSERT_GE(first, 0) << session.screen();
  for (std::size_t i = 0; i < outcome.size(); ++i) {
    EXPECT_EQ(session.row(first + static_cast<int>(i)), outcome[i]) << session.screen();
  }
}

// The same for the end of the questions of expect_outcome_in_view's display: a rate of one a
// second, counting from a day before the frozen clock.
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
  const auto first = std::ranges::find(rows, outcome[0]);
  ASSERT_NE(first, rows.end()) << session.screen();
  EXPECT_TRUE(std::equal(outcome.begin(), outcome.end(), first)) << session.screen();
}

// Ctrl-D at a question after a display has passed, then what the program wrote on the shell's
// screen once it left its own, raw; empty, with a failure, if it did not end with status 0 or
// never left its screen.
std::string written_back_after_ctrl_d(terminal_session& session) {
  session.type("\x04");
  const std::optional<int> status = session.wait_for_exit();
  EXPECT_TRUE(ended_with_status(status, 0)) << session.screen();
  const std::size_t back = session.output().rfind(alternate_screen_off);
  EXPECT_NE(back, std::string::npos) << session.screen();
  return back == std::string::npos ? std::string() : session.output().substr(back);
}

// Under a Latin-1 locale, whose decimal mark is a comma, an answer typed in Latin-1 comes back
// at the end as the bytes the terminal echoed, and the salary and the totals keep the C
// locale's point.
TEST(terminal_ownership, a_latin_1_answer_comes_back_as_typed_and_numbers_keep_their_point) {
  terminal_session session(
      {.faketime = frozen_clock, .environment = {test_locales(), "LC_ALL=fr_FR.ISO-8859-1"}});
  ASSERT_TRUE(type_answers(session, "31557600.0", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Earnings since target date: $86400.00")) << session.screen();
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  const std::string latin_1 = "\xe9 \xf1 \xfc";
  session.type(latin_1 + "\r");
  ASSERT_TRUE(session.wait_for_text("Invalid salary entered.")) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  const std::string written_back = written_back_after_ctrl_d(session);
  EXPECT_NE(written_back.find(salary_prompt + latin_1 + "\r\n"), std::string::npos)
      << testing::PrintToString(written_back);
  EXPECT_NE(written_back.find("Earnings since target date: $86400.00"), std::string::npos)
      << testing::PrintToString(written_back);
}

// The passed frame with the longest totals, of some 300 digits each, is written back whole.
TEST(terminal_ownership, the_longest_totals_are_written_back_whole) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "1.7e308", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  const std::string written_back = written_back_after_ctrl_d(session);
  static const std::regex whole(
      "Earnings since program start: \\$[0-9]+\\.[0-9]{2}\r\n"
      "Earnings since target date: \\$[0-9]{300,}\\.[0-9]{2}\r\n"
      "The retire date has already passed\\.\r\n");
  EXPECT_TRUE(std::regex_search(written_back, whole)) << testing::PrintToString(written_back);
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
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  if (r.pasted) {
    session.type("31557600\r2030-01-01\r2030-01-01\r");
  } else {
    ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
    ASSERT_TRUE(session.answer(retire_prompt, "2030-01-01"));
    // Narrowed once the questions, which would wrap, have been asked.
    ASSERT_TRUE(session.wait_for_prompt(count_from_prompt) && session.wait_for_read());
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
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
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
    terminal_ownership, replayed_at_the_end,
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
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  answer("31557600\r2030-01-01\r2030-01-01\r");
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  answer("424242\r");
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt) && session.wait_for_read());
  answer("\x04");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  EXPECT_TRUE(session.wait_for_text(std::string(salary_prompt) + trimmed(retire_prompt)))
      << session.screen();
  EXPECT_EQ(session.screen().find("424242"), std::string::npos) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_ownership, answers_never_shown,
    testing::Values(unshown_row{"typed_with_echo_off", input_source::terminal, true},
                    unshown_row{"from_another_terminal", input_source::other_terminal}),
    row_name);

// As `printf ... | salary-ticker`: nothing is echoed, so each question follows the last.
TEST(terminal_ownership, the_outcome_stays_in_view_after_piped_answers) {
  terminal_session session({.faketime = frozen_clock, .standard_input = input_source::pipe});
  session.send_input("31557600\n2030-01-01\n2030-01-01\n");
  session.close_input();
  expect_outcome_in_view(session, trimmed(salary_prompt));
}

}  // namespace
