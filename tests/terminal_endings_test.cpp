// Every way the program ends: a signal at any moment, with the terminal given back; the end of
// input; an input that cannot be read; a terminal that hangs up; a terminal whose output is
// stopped; descriptors a parent left non-blocking; the first process of a PID namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "answering.h"
#include "at_one_call.h"
#include "exit_status.h"
#include "faked_clocks.h"
#include "program_texts.h"
#include "scratch_directory.h"
#include "shell_screen.h"
#include "table_rows.h"
#include "terminal_session.h"

namespace {

enum class moment {
  first_question,         // at the salary prompt of the first cycle, nothing typed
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
  bool own_screen = true;       // TERM describes a screen of the program's own (smcup, rmcup)
  bool wraps_at_margin = true;  // false: a terminal without automatic margins (test-no-margins)
  // false: the window's size unknown (0 by 0), as a serial line's often is and as `stty rows 0
  // cols 0` leaves it.
  bool window_size_known = true;
  int columns = 80;
  // Typed at the question without Enter, so that the cursor stands in mid-line; and the
  // window's width then, where it is resized at the question before.
  const char* typed_at_question = nullptr;
  int resized_to_columns = 0;
  // The terminal's newlines not translated to a carriage return and a newline, as `stty
  // -onlcr` leaves them before the program starts.
  bool newline_untranslated = false;
};

// The program, in a window of the size the row asks for, in the modes it asks for.
std::vector<std::string> command_for(const signal_row& r) {
  std::string settings = r.newline_untranslated ? " -onlcr" : "";
  if (!r.window_size_known) {
    settings += " rows 0 cols 0";
  }
  if (settings.empty()) {
    return {};
  }
  return {"sh", "-c", "stty " + settings + " && exec \"$0\"", program_under_test()};
}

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
      if (r.resized_to_columns > 0) {
        // Before the first answer, which the program reads only once it has noted the size.
        EXPECT_TRUE(session.wait_for_question(salary_prompt));
        session.resize(24, r.resized_to_columns);
      }
      EXPECT_TRUE(session.answer(salary_prompt, "1"));
      EXPECT_TRUE(session.wait_for_question(retire_prompt));
      if (r.typed_at_question != nullptr) {
        const VTermPos before = session.cursor();
        session.type(r.typed_at_question);
        EXPECT_TRUE(session.wait_until([&] {
          const VTermPos at = session.cursor();
          return at.row != before.row || at.col != before.col;
        }));
        return {{}, false, r.typed_at_question};
      }
      return {{trimmed(retire_prompt)}, false};
    case moment::first_question:
      EXPECT_TRUE(session.wait_for_read());
      // Where newlines are not translated, each row starts where the last one ended.
      return {{}, false, "$"};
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
      EXPECT_TRUE(session.wait_for_question(salary_prompt));
      return {{"Earnings since program start: $0.00", "Earnings since target date: $0.00",
               passed_line, greeting_line_1, greeting_line_2, trimmed(salary_prompt)},
              false};
  }
  return {};
}

// The bytes that end a partial line, where the emulator cannot show the difference: blanks that
// reach the next row whether or not the terminal waits at the margin (xenl), with one fewer
// where it does not, then a carriage return and a clear of the row, which the blanks on it
// have not all reached.
TEST(terminal_endings, a_partial_line_is_ended_by_blanks_to_the_next_row_and_a_clear) {
  struct line_end_row {
    const char* name;
    const char* term;
    std::size_t blanks;
  };
  for (const line_end_row& r : {line_end_row{"waits at the margin", "xterm-256color", 80},
                                line_end_row{"wraps at once", "test-wraps-at-once", 79}}) {
    SCOPED_TRACE(r.name);
    terminal_session session({.term = r.term, .environment = {test_terminfo()}});
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
    session.type("2");
    ASSERT_TRUE(session.wait_for_text("$2")) << session.screen();
    const std::size_t typed_end = session.output().size();
    session.send_signal(SIGTERM);
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << session.screen();
    EXPECT_EQ(session.output().substr(typed_end), std::string(r.blanks, ' ') + "\r\033[K");
  }
}

class ended_by : public testing::TestWithParam<signal_row> {};

TEST_P(ended_by, the_signal_with_the_terminal_given_back) {
  const signal_row& r = GetParam();
  terminal_session session({.command = command_for(r),
                            .columns = r.columns,
                            .term = r.term,
                            .switches_screens = r.switches_screens,
                            .faketime = frozen_clock,
                            .environment = r.environment,
                            .wraps_at_margin = r.wraps_at_margin});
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
  termios found = session.modes_at_start();
  if (r.newline_untranslated) {
    found.c_oflag &= ~tcflag_t{ONLCR};
  }
  EXPECT_TRUE(given_back_as_found(session, found));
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
    terminal_endings, ended_by,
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
        // The line ended with a newline where the terminal does not wrap at the margin, whose
        // blanks would stop there and let the clear that follows take the question's row.
        signal_row{.name = "sigterm_at_a_first_prompt_without_automatic_margins",
                   .when = moment::prompt_before_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "test-no-margins",
                   .environment = {test_terminfo()},
                   .wraps_at_margin = false},
        // Where the terminal does not translate a newline, as after `stty -onlcr`, a
        // carriage return goes with it.
        signal_row{.name = "sigterm_at_the_first_question_without_automatic_margins_or_onlcr",
                   .when = moment::first_question,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "test-no-margins",
                   .environment = {test_terminfo()},
                   .wraps_at_margin = false,
                   .newline_untranslated = true},
        // The blanks that end a partial line fill the row it stands on, as wide as the window is
        // when the signal comes: short of it, the clear that follows would take the row itself.
        // Here, where the terminal waits at the margin (xenl), one character stands on its row.
        signal_row{.name = "sigterm_after_one_character_on_its_row",
                   .when = moment::prompt_before_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .columns = static_cast<int>(std::string_view(retire_prompt).size()),
                   .typed_at_question = "2"},
        signal_row{.name = "sigterm_in_mid_line_after_a_resize_at_the_question",
                   .when = moment::prompt_before_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .typed_at_question = "2",
                   .resized_to_columns = 200},
        // The line ended at the width curses takes where the window's is unknown: the
        // description's, or 80 columns where it gives none (linux). Never at a width of 0, which
        // would leave a blank row where the cursor already starts one.
        signal_row{.name = "sigterm_at_a_first_prompt_on_a_window_of_unknown_size",
                   .when = moment::prompt_before_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .window_size_known = false},
        signal_row{.name = "sigterm_during_the_display_on_a_window_of_unknown_size",
                   .when = moment::display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .window_size_known = false},
        signal_row{.name = "sigterm_at_a_first_prompt_on_a_window_of_unknown_size_and_width",
                   .when = moment::prompt_before_display,
                   .keys = nullptr,
                   .signal_number = SIGTERM,
                   .term = "linux",
                   .window_size_known = false},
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
TEST(terminal_endings, an_ignored_sighup_stays_ignored) {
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
TEST(terminal_endings, a_signal_as_the_display_starts_gives_the_terminal_back) {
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
                            session.cursor_visible() && own_screen_left(session);
    if (!given_back) {
      ++broken;
      ADD_FAILURE() << "status " << *status << ", "
                    << same_modes(session.modes(), session.modes_at_start()).message()
                    << (session.cursor_visible() ? "" : ", the cursor hidden")
                    << (own_screen_left(session) ? "" : ", the display's screen still on");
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
TEST_P(hung_up, a_terminal_that_hangs_up_is_let_go_within_2_seconds_in_real_time) {
  const hang_up_row& r = GetParam();
  terminal_session session(
      {.faketime = frozen_clock, .standard_input = r.standard_input, .ignored_signals = {SIGHUP}});
  if (r.during_display) {
    ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  } else if (r.during_hand_back) {
    ASSERT_TRUE(type_answers(session, "1", "2030-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
    session.type("\x13\x04");
    ASSERT_TRUE(session.wait_for_blocked_write()) << "the hand-back is not waiting";
  } else {
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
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
    terminal_endings, hung_up,
    testing::Values(hang_up_row{"during_the_display", true}, hang_up_row{"at_a_prompt", false},
                    hang_up_row{"at_a_prompt_with_answers_from_a_pipe", false, input_source::pipe},
                    hang_up_row{"at_a_prompt_then_the_end_of_piped_input", false,
                                input_source::pipe, true},
                    hang_up_row{.name = "during_the_outcome_written_back_at_the_end",
                                .during_display = false,
                                .during_hand_back = true}),
    row_name);

TEST(terminal_endings, ctrl_c_ends_it_and_gives_the_terminal_back) {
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

struct end_of_input_row {
  const char* name;
  std::vector<const char*> answers;  // typed before Ctrl-D
  input_source standard_input;
  // Typed at the next question without Enter, then Ctrl-D, which hands it to the program as
  // it stands; its refusal comes on a row of its own, and a second Ctrl-D ends the input.
  const char* half_typed = nullptr;
  const char* echoed = nullptr;  // how the terminal echoed it
  const char* refusal = nullptr;
};

class end_of_input : public testing::TestWithParam<end_of_input_row> {};

TEST_P(end_of_input, ends_the_program_with_status_0) {
  const end_of_input_row& r = GetParam();
  const char* prompts[] = {salary_prompt, retire_prompt, count_from_prompt};
  terminal_session session({.faketime = frozen_clock, .standard_input = r.standard_input});
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    ASSERT_TRUE(session.answer(prompts[i], r.answers[i])) << session.screen();
  }
  const std::string question = trimmed(prompts[r.answers.size()]);
  if (r.standard_input == input_source::terminal) {
    ASSERT_TRUE(session.wait_for_prompt(prompts[r.answers.size()])) << session.screen();
    if (r.half_typed != nullptr) {
      session.type(std::string(r.half_typed) + "\x04");
      ASSERT_TRUE(session.wait_until([&] {
        const int at = session.cursor().row;
        return at > 0 && session.row(at - 1) == r.refusal;
      })) << session.screen();
      ASSERT_TRUE(session.wait_for_read()) << session.screen();
    }
    session.type("\x04");
  }
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
  // The closing newline leaves the shell's prompt on a line of its own.
  const int at = session.cursor().row;
  EXPECT_EQ(session.cursor().col, 0) << session.screen();
  if (r.half_typed != nullptr) {
    EXPECT_EQ(session.row(at - 1), r.refusal) << session.screen();
    EXPECT_EQ(session.row(at - 2), prompts[r.answers.size()] + std::string(r.echoed))
        << session.screen();
    EXPECT_EQ(session.row(at), "") << session.screen();
  } else {
    EXPECT_EQ(session.row(at - 1).rfind(question, 0), 0U) << session.screen();
  }
}

INSTANTIATE_TEST_SUITE_P(
    terminal_endings, end_of_input,
    testing::Values(
        end_of_input_row{"ctrl_d_at_the_salary", {}, input_source::terminal},
        end_of_input_row{"ctrl_d_at_the_retirement_date", {"100"}, input_source::terminal},
        end_of_input_row{
            "ctrl_d_at_the_count_from_date", {"100", "2040-01-01"}, input_source::terminal},
        end_of_input_row{"standard_input_is_dev_null", {}, input_source::dev_null},
        end_of_input_row{.name = "ctrl_d_twice_on_a_half_typed_salary",
                         .answers = {},
                         .standard_input = input_source::terminal,
                         .half_typed = "abc",
                         .echoed = "abc",
                         .refusal = "Invalid salary entered."},
        end_of_input_row{.name = "ctrl_d_twice_on_an_arrow_at_the_retirement_date",
                         .answers = {"100"},
                         .standard_input = input_source::terminal,
                         .half_typed = "\x1b[A",
                         .echoed = "^[[A",
                         .refusal = "Invalid date entered."}),
    row_name);

struct unreadable_input_row {
  const char* name;
  input_source standard_input;
  const char* message;
};

class unreadable_input : public testing::TestWithParam<unreadable_input_row> {};

// As `salary-ticker <&-`, `salary-ticker 0>/dev/null` and `salary-ticker < /` would run it.
TEST_P(unreadable_input, ends_the_program_with_status_1_and_a_message) {
  const unreadable_input_row& r = GetParam();
  // On the real clock: libfaketime opens files of its own, and the first would become a
  // closed standard input.
  terminal_session session({.standard_input = r.standard_input, .standard_error_apart = true});
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  // One greeting and prompt and the newline that ends the prompt's line: no cycles. The
  // message is standard error's alone.
  std::vector<std::string> expected = {greeting_line_1, greeting_line_2, trimmed(salary_prompt)};
  expected.resize(session.rows().size());
  EXPECT_EQ(session.rows(), expected) << session.screen();
  EXPECT_EQ(session.standard_error(), std::string(r.message) + "\n");
}

// On the terminal too, the message starts a line of its own right after the question's: the
// line the prompt left is ended, with no blank line.
TEST(terminal_endings, an_unreadable_input_is_named_on_the_row_after_the_question) {
  terminal_session session({.standard_input = input_source::directory});
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  std::vector<std::string> expected = {greeting_line_1, greeting_line_2, trimmed(salary_prompt),
                                       "salary-ticker: cannot read standard input: Is a directory"};
  expected.resize(session.rows().size());
  EXPECT_EQ(session.rows(), expected) << session.screen();
}

INSTANTIATE_TEST_SUITE_P(
    terminal_endings, unreadable_input,
    testing::Values(
        unreadable_input_row{"standard_input_closed", input_source::closed,
                             "salary-ticker: cannot read standard input: Bad file descriptor"},
        unreadable_input_row{"standard_input_open_for_writing_only", input_source::write_only,
                             "salary-ticker: cannot read standard input: Bad file descriptor"},
        unreadable_input_row{"standard_input_is_a_directory", input_source::directory,
                             "salary-ticker: cannot read standard input: Is a directory"}),
    row_name);

using steady = std::chrono::steady_clock;

// The program under sh, which then writes to `report` how the program ended and the status
// flags of the terminal's open file (standard error's, which is standard output's too): the
// program shares that open file with its parent and must leave them as it found them. To a
// file, since on a non-blocking terminal sh's own writes may fail.
std::vector<std::string> under_sh(const std::string& report) {
  return {"sh", "-c", R"("$0"; echo "status $?" > "$1"; grep flags /proc/self/fdinfo/2 >> "$1")",
          program_under_test(), report};
}

struct sh_report {
  int status;
  long flags;
};

// under_sh's report, once it is written whole.
std::optional<sh_report> read_report(terminal_session& session, const std::string& report) {
  static const std::regex written(R"(status ([0-9]+)\nflags:\s+([0-7]+)\n)");
  std::optional<sh_report> found;
  session.wait_until([&] {
    std::ifstream file(report);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::smatch parts;
    if (!std::regex_match(text, parts, written)) {
      return false;
    }
    found = sh_report{std::stoi(parts[1]), std::stol(parts[2], nullptr, 8)};
    return true;
  });
  return found;
}

// Where the program stands when Ctrl-S stops its output.
enum class stopped_at {
  display,      // a running display's next frame waits in its write
  last_answer,  // Ctrl-S before the last answer: the display's start waits
  hand_back,    // after a passed display, Ctrl-D: the outcome written back waits
};

struct stopped_output_row {
  const char* name;
  stopped_at when;
  input_source standard_input;
  bool nonblocking_output;  // left so by the parent
  // On the real clock, which the handler's one second is measured on: the sped-up clock of
  // the other rows makes that second a tenth of one.
  bool real_clock = false;
};

class output_stopped : public testing::TestWithParam<stopped_output_row> {};

// The real clock, or libfaketime's: sped up where a display runs, frozen elsewhere.
std::string clock_for(const stopped_output_row& r) {
  if (r.real_clock) {
    return "";
  }
  return r.when == stopped_at::display ? fast_clock : frozen_clock;
}

// Ctrl-S stops the terminal's output, and whatever the program writes next waits: it neither
// spins nor keeps a signal from ending it, and the signal's handler, whose writes cannot go
// out, gives up on them within a second.
TEST_P(output_stopped, a_signal_still_ends_it_within_2_seconds_in_real_time) {
  const stopped_output_row& r = GetParam();
  const scratch_directory folder;
  const std::string report = folder.file("report");
  terminal_session session({.command = under_sh(report),
                            .faketime = clock_for(r),
                            .standard_input = r.standard_input,
                            .nonblocking_output = r.nonblocking_output,
                            .program_is_child = true});
  if (r.standard_input == input_source::pipe) {
    session.send_input("31557600\n2040-01-01\n2030-01-01\n");
  } else if (r.when == stopped_at::last_answer) {
    ASSERT_TRUE(session.answer(salary_prompt, "31557600") &&
                session.answer(retire_prompt, "2040-01-01") &&
                session.wait_for_question(count_from_prompt));
    session.type(
        "\x13"
        "2030-01-01\r");
  } else {
    const char* retire = r.when == stopped_at::hand_back ? "2030-01-01" : "2040-01-01";
    ASSERT_TRUE(type_answers(session, "31557600", retire, "2030-01-01"));
  }
  if (r.when == stopped_at::display) {
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
    session.type("\x13");
  } else if (r.when == stopped_at::hand_back) {
    ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
    session.type("\x13\x04");
  }
  // Blocked, not spinning on a write that the terminal refuses.
  ASSERT_TRUE(session.wait_for_blocked_write()) << "not waiting for the terminal";
  const pid_t program = session.program();
  const steady::time_point sent = steady::now();
  session.send_signal(SIGTERM);
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); }, std::chrono::seconds{3}))
      << "still running 3 s after SIGTERM";
  EXPECT_LT(steady::now() - sent, std::chrono::seconds{2});
  if (r.real_clock) {
    // The handler gave the stopped terminal its second, and no more.
    EXPECT_GT(steady::now() - sent, std::chrono::milliseconds{900});
  }
  session.type("\x11");
  const std::optional<sh_report> ended = read_report(session, report);
  ASSERT_TRUE(ended.has_value()) << session.screen();
  EXPECT_EQ(ended->status, 143);
  EXPECT_EQ((ended->flags & O_NONBLOCK) != 0, r.nonblocking_output) << std::oct << ended->flags;
}

INSTANTIATE_TEST_SUITE_P(
    terminal_endings, output_stopped,
    testing::Values(stopped_output_row{"answers_typed", stopped_at::display, input_source::terminal,
                                       false},
                    stopped_output_row{"a_nonblocking_terminal_and_answers_from_a_pipe",
                                       stopped_at::display, input_source::pipe, true},
                    stopped_output_row{"before_the_last_answer", stopped_at::last_answer,
                                       input_source::terminal, false},
                    stopped_output_row{"during_the_outcome_written_back_at_the_end",
                                       stopped_at::hand_back, input_source::terminal, false},
                    stopped_output_row{"on_the_real_clock", stopped_at::display,
                                       input_source::terminal, false, true}),
    row_name);

// A terminal that reads slowly (a slow line; here, the test reads 4 KiB each tenth of a
// second), then not at all, takes the text written back at the end a little at a time. Each
// wait for it takes only what is left of the handler's second, however late it begins: all in
// all, the end takes that second.
TEST(terminal_endings, a_terminal_read_slowly_then_not_at_all_holds_the_end_a_second_in_real_time) {
  terminal_session session;
  ASSERT_TRUE(type_answers(session, "1", "2020-01-01", "2020-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  // Refused answers of 4000 characters each, which the text written back keeps: more than
  // the terminal holds unread.
  const std::string refused(4000, 'x');
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
    session.type(refused + "\r");
    ASSERT_TRUE(session.wait_for_text(invalid_salary_line));
  }
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  const pid_t program = session.program();
  const steady::time_point sent = steady::now();
  session.send_signal(SIGTERM);
  while (!process_ended(program) && steady::now() - sent < std::chrono::milliseconds{900}) {
    const std::size_t before = session.bytes_read();
    session.wait_until([&] { return session.bytes_read() > before; },
                       std::chrono::milliseconds{100});
    wait_reading_nothing([&] { return process_ended(program); }, std::chrono::milliseconds{100});
  }
  EXPECT_TRUE(wait_reading_nothing([&] { return process_ended(program); }));
  EXPECT_LT(steady::now() - sent, std::chrono::milliseconds{1500});
  ASSERT_TRUE(session.wait_for_exit().has_value());
}

// The ending handler holds every signal while it runs: a second one, here SIGHUP while the
// handler waits for a stopped terminal, neither interrupts it nor decides the status.
TEST(terminal_endings, a_second_signal_waits_for_the_first_to_end_it) {
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  session.type("\x13");
  ASSERT_TRUE(session.wait_for_blocked_write()) << "not waiting for the terminal";
  session.send_signal(SIGTERM);
  // The handler's write has found the terminal not ready and waits for it.
  ASSERT_TRUE(session.wait_for_system_call(SYS_poll)) << "the handler is not waiting";
  session.send_signal(SIGHUP);
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_by_signal(status, SIGTERM)) << *status;
}

// A signal key typed while the bytes that give the terminal back wait for the terminal to read
// them (a slow line, a busy emulator; here, behind a long padding, with the program stopped
// after one of its writes) discards none of them, as the key's flush would with the shell's
// modes: its signal waits for the first one, which ends the program. Each write in turn.
TEST(terminal_endings, a_signal_key_typed_during_the_hand_back_discards_none_of_it) {
  struct first_signal_row {
    const char* name;
    const char* keys;  // typed to send it; none: sent with kill
    int signal_number;
  };
  for (const first_signal_row& r : {first_signal_row{"SIGTERM, then Ctrl-C", nullptr, SIGTERM},
                                    first_signal_row{"Ctrl-C twice", "\x03", SIGINT}}) {
    // Past the last write, the program ends without stopping.
    bool stopped = true;
    for (int write = 1; stopped; ++write) {
      SCOPED_TRACE(std::string(r.name) + ", after write " + std::to_string(write));
      std::vector<std::string> environment = at_one_call("write", write, "stop-after");
      environment.push_back(test_terminfo());
      terminal_session session({.term = "test-long-padded", .environment = environment});
      ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
      ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
      const pid_t program = session.program();
      if (r.keys != nullptr) {
        session.type(r.keys);
      } else {
        session.send_signal(r.signal_number);
      }
      ASSERT_TRUE(wait_reading_nothing(
          [&] { return process_state(program) == 'T' || process_ended(program); }));
      stopped = process_state(program) == 'T';
      if (stopped) {
        session.type("\x03");
        // The key has been taken, and whatever it discards discarded, once its signal is sent.
        ASSERT_TRUE(wait_reading_nothing([&] { return pending_for_group(program, SIGINT); }))
            << "Ctrl-C sent no signal";
        session.thaw();
      }
      const std::optional<int> status = session.wait_for_exit();
      ASSERT_TRUE(status.has_value()) << session.screen();
      EXPECT_TRUE(ended_by_signal(status, r.signal_number)) << *status;
      EXPECT_TRUE(given_back_as_found(session));
      ASSERT_LT(write, 100) << "still stopping after 100 writes";
    }
  }
}

// A terminal that hangs up as the input ends (here, between the read that finds the end and
// the hand-back), with SIGHUP ignored as under nohup, ends the program with status 1: the
// terminal could not be given back.
TEST(terminal_endings, a_hang_up_as_the_input_ends_ends_with_status_1) {
  std::vector<std::string> environment = at_one_call("read", 1, "stop-after", "start");
  terminal_session session({.standard_input = input_source::dev_null,
                            .ignored_signals = {SIGHUP},
                            .environment = environment});
  const pid_t program = session.program();
  ASSERT_TRUE(wait_reading_nothing([&] { return process_state(program) == 'T'; }));
  session.hang_up();
  session.thaw();
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
}

// A background job (sh's `set -m` gives it a group of its own) that reads its answers from
// another terminal, with SIGHUP ignored as under nohup, waits for them without reading: the
// other terminal is not its own, so a read there would not stop it, and would not see its own
// terminal hang up. Closed, its window ends it with status 1.
TEST(terminal_endings, a_background_job_asked_on_another_terminal_ends_when_its_window_closes) {
  terminal_session session(
      {.command = {"sh", "-c", R"(set -m; "$0" & wait $!)", program_under_test()},
       .faketime = frozen_clock,
       .standard_input = input_source::other_terminal,
       .ignored_signals = {SIGHUP},
       .program_is_child = true});
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  const pid_t program = session.program();
  session.hang_up();
  EXPECT_TRUE(wait_reading_nothing([&] { return process_ended(program); }))
      << "still waiting after its window closed";
}

struct at_one_call_row {
  const char* name;
  const char* call;  // the call of the ending handler's hand-back at which it acts, as does says
  int number;
  const char* does;
  const char* typed_in_display = "";  // before the ending signal
  // While it stands stopped there: keys typed, or the terminal hung up.
  const char* typed_while_stopped = "";
  bool hang_up_while_stopped = false;
};

class at_one_call_of_the_hand_back : public testing::TestWithParam<at_one_call_row> {};

// At one call of the hand-back that SIGTERM makes from a display, a row each: a key typed
// just before it, the call interrupted, the terminal hung up just before it. The terminal is left
// as found, with no key typed in the display left for the shell, and a hung-up one does not hold
// the program.
TEST_P(at_one_call_of_the_hand_back, leaves_the_terminal_as_found) {
  const at_one_call_row& r = GetParam();
  terminal_session session({.environment = at_one_call(r.call, r.number, r.does)});
  ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  const pid_t program = session.program();
  session.type(r.typed_in_display);
  ASSERT_TRUE(session.wait_until([&] {
    return session.input_waiting() == static_cast<int>(std::strlen(r.typed_in_display));
  }));
  session.send_signal(SIGTERM);
  if (std::string_view(r.does).starts_with("stop")) {
    ASSERT_TRUE(wait_reading_nothing([&] { return process_state(program) == 'T'; }))
        << "not stopped at " << r.call << " " << r.number;
    session.type(r.typed_while_stopped);
    ASSERT_TRUE(wait_reading_nothing([&] {
      return session.input_waiting() ==
             static_cast<int>(std::strlen(r.typed_in_display) + std::strlen(r.typed_while_stopped));
    }));
    if (r.hang_up_while_stopped) {
      session.hang_up();
    }
    session.thaw();
  }
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_by_signal(status, SIGTERM)) << *status;
  if (!r.hang_up_while_stopped) {
    EXPECT_TRUE(given_back_as_found(session));
    EXPECT_EQ(session.input_waiting(), 0) << "keys typed in the display are left for the shell";
  }
}

INSTANTIATE_TEST_SUITE_P(
    terminal_endings, at_one_call_of_the_hand_back,
    testing::Values(
        // Typed in the display's modes, it is the display's, and discarded.
        at_one_call_row{.name = "a_key_typed_before_the_first_change_of_modes",
                        .call = "tcsetattr",
                        .number = 1,
                        .does = "stop-before",
                        .typed_while_stopped = "x"},
        at_one_call_row{"the_change_to_the_leaving_modes_interrupted", "tcsetattr", 1, "eintr"},
        at_one_call_row{"the_change_to_the_shell_modes_interrupted", "tcsetattr", 2, "eintr"},
        at_one_call_row{.name = "the_discard_of_keys_typed_in_the_display_interrupted",
                        .call = "tcflush",
                        .number = 1,
                        .does = "eintr",
                        .typed_in_display = "abc"},
        at_one_call_row{.name = "a_hang_up_before_the_discard",
                        .call = "tcflush",
                        .number = 1,
                        .does = "stop-before",
                        .hang_up_while_stopped = true}),
    row_name);

// Where the program stands as its parent, sh, starts it, and how it then ends.
enum class started_as { foreground, background, background_sigttou_ignored };
enum class flags_ending { sigterm, sighup, end_of_input };

struct flags_row {
  const char* name;
  started_as where;
  flags_ending end;
};

class output_flags : public testing::TestWithParam<flags_row> {};

// Standard output's open file is its parent's too: found non-blocking, it is left non-blocking
// however the program ends, in the foreground or as a background job (sh's `set -m` gives it a
// group of its own), where SIGTTOU is ignored or not. Each ends at its first question, whose
// answer would come from a pipe.
TEST_P(output_flags, are_left_as_found_however_it_ends) {
  const flags_row& r = GetParam();
  const scratch_directory folder;
  const std::string report = folder.file("report");
  const char* start = R"("$0")";
  if (r.where == started_as::background) {
    start = R"(set -m; "$0" & wait $!)";
  } else if (r.where == started_as::background_sigttou_ignored) {
    start = R"(trap '' TTOU; set -m; "$0" & wait $!)";
  }
  terminal_session session(
      {.command = {"sh", "-c",
                   std::string(start) +
                       R"(; echo "status $?" > "$1"; grep flags /proc/self/fdinfo/2 >> "$1")",
                   program_under_test(), report},
       .faketime = frozen_clock,
       .standard_input = input_source::pipe,
       .nonblocking_output = true,
       .program_is_child = true});
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  int expected_status = 0;
  if (r.end == flags_ending::end_of_input) {
    session.close_input();
  } else {
    const int signal_number = r.end == flags_ending::sigterm ? SIGTERM : SIGHUP;
    session.send_signal(signal_number);
    expected_status = 128 + signal_number;
  }
  const std::optional<sh_report> ended = read_report(session, report);
  ASSERT_TRUE(ended.has_value()) << session.screen();
  EXPECT_EQ(ended->status, expected_status);
  EXPECT_NE(ended->flags & O_NONBLOCK, 0) << std::oct << ended->flags;
}

INSTANTIATE_TEST_SUITE_P(
    terminal_endings, output_flags,
    testing::Values(
        flags_row{"foreground_sigterm", started_as::foreground, flags_ending::sigterm},
        flags_row{"foreground_sighup", started_as::foreground, flags_ending::sighup},
        flags_row{"foreground_end_of_input", started_as::foreground, flags_ending::end_of_input},
        flags_row{"background_sigterm", started_as::background, flags_ending::sigterm},
        flags_row{"background_sighup", started_as::background, flags_ending::sighup},
        flags_row{"background_end_of_input", started_as::background, flags_ending::end_of_input},
        flags_row{"background_sigttou_ignored_sigterm", started_as::background_sigttou_ignored,
                  flags_ending::sigterm},
        flags_row{"background_sigttou_ignored_sighup", started_as::background_sigttou_ignored,
                  flags_ending::sighup},
        flags_row{"background_sigttou_ignored_end_of_input", started_as::background_sigttou_ignored,
                  flags_ending::end_of_input}),
    row_name);

// A parent that leaves standard input non-blocking: the first question waits for its answer
// all the same, whether the input is the terminal or a pipe whose answers come later.
TEST(terminal_endings, a_nonblocking_terminal_is_waited_for_and_left_as_it_was) {
  const scratch_directory folder;
  const std::string report = folder.file("report");
  terminal_session session({.command = under_sh(report),
                            .faketime = frozen_clock,
                            .nonblocking_input = true,
                            .program_is_child = true});
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt));
  session.type("\x04");
  const std::optional<sh_report> ended = read_report(session, report);
  ASSERT_TRUE(ended.has_value()) << session.screen();
  EXPECT_EQ(ended->status, 0);
  EXPECT_NE(ended->flags & O_NONBLOCK, 0) << std::oct << ended->flags;
}

TEST(terminal_endings, a_nonblocking_pipe_is_waited_for) {
  terminal_session session(
      {.faketime = frozen_clock, .standard_input = input_source::pipe, .nonblocking_input = true});
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  session.send_input("31557600\n2040-01-01\n2030-01-01\n");
  EXPECT_TRUE(session.wait_for_text("Earnings since target date: $86400.00")) << session.screen();
}

struct first_process_row {
  const char* name;
  bool during_display;  // else at the first question
};

class first_process_of_a_namespace : public testing::TestWithParam<first_process_row> {};

// As under `docker run -it` or `unshare -p -f`: the kernel spares PID 1 a signal's default
// action, so the raised signal does not end it; it ends with 128 + n all the same.
TEST_P(first_process_of_a_namespace, ctrl_c_ends_it_with_130) {
  if (std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this machine does not let the tests make a PID namespace";
  }
  terminal_session session(
      {.command = {"unshare", "-p", "-f", "--mount-proc", program_under_test()},
       .faketime = frozen_clock,
       .program_is_child = true});
  if (GetParam().during_display) {
    ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  } else {
    ASSERT_TRUE(session.wait_for_question(salary_prompt));
  }
  session.type("\x03");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_with_status(status, 130)) << *status;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(terminal_endings, first_process_of_a_namespace,
                         testing::Values(first_process_row{"during_the_display", true},
                                         first_process_row{"at_a_question", false}),
                         row_name);

struct injected_row {
  const char* name;
  const char* system_call;  // the call at each of whose invocations, one run each, it comes
  int signal_number;
  // Curses cannot start the display: too little memory for a window this size. The run then
  // ends with status 1 where no signal comes.
  bool curses_fails = false;
  // A SIGTSTP comes as well, at the display's first sleep, as Ctrl-Z would, on a clock sped up
  // so that the display passes within a second: the program leaves its screen and shows it again
  // before it passes.
  bool stopped_in_display = false;
};

class signal_at_each_call : public testing::TestWithParam<injected_row> {};

// strace, logging to log, delivering r's signal at the call-th call of r's system call (and,
// where r says so, a SIGTSTP at the display's first sleep), then the program.
std::vector<std::string> strace_command(const injected_row& r, int call, const std::string& log) {
  std::vector<std::string> command = {
      "strace",
      "-f",
      "-o",
      log,
      "-e",
      std::string("trace=") + r.system_call + (r.stopped_in_display ? ",clock_nanosleep" : ""),
      "-e",
      std::string("inject=") + r.system_call + ":signal=SIG" + sigabbrev_np(r.signal_number) +
          ":when=" + std::to_string(call)};
  if (r.stopped_in_display) {
    command.insert(command.end(), {"-e", "inject=clock_nanosleep:signal=SIGTSTP:when=1"});
  }
  command.emplace_back(program_under_test());
  return command;
}

// How many calls of system_call strace logged in trace: a signal that interrupts a write that
// it then restarts may go unlogged, but the call is there all the same.
std::size_t calls_in(const std::string& trace, const char* system_call) {
  std::size_t calls = 0;
  const std::string call_opened = std::string(" ") + system_call + "(";
  for (std::size_t at = trace.find(call_opened); at != std::string::npos;
       at = trace.find(call_opened, at + 1)) {
    ++calls;
  }
  return calls;
}

// A signal delivered at the very moment of a system call, each one in turn, by strace, which
// makes the moment exact where timing never could: the answers from a pipe, a display that
// passes, the next question, the end of input. Ended there or at its end, the program leaves
// the terminal as it found it; SIGTSTP, which cannot stop it here (its process group is
// orphaned), leaves the screen and shows it again on the way.
TEST_P(signal_at_each_call, leaves_the_terminal_as_found) {
  const injected_row& r = GetParam();
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    GTEST_SKIP() << "LeakSanitizer cannot check a program that strace traces";
  }
  const std::string signal_name = sigabbrev_np(r.signal_number);
  const scratch_directory folder;
  const std::string log = folder.file("strace.log");
  // strace logs each signal it delivers and each call: a run without either is past the last
  // such call.
  bool delivered = true;
  for (int call = 1; delivered; ++call) {
    SCOPED_TRACE(std::string(r.system_call) + " " + std::to_string(call));
    terminal_session session(
        {.command = strace_command(r, call, log),
         .rows = r.curses_fails ? 700 : 24,
         .columns = r.curses_fails ? 700 : 80,
         .faketime = r.stopped_in_display ? "@2039-12-31 23:59:59 x20" : frozen_clock,
         .standard_input = input_source::pipe,
         .address_space_bytes = r.curses_fails ? 32L << 20 : 0,
         .program_is_child = true});
    // A display that runs, or one that has passed at its first frame.
    session.send_input(r.curses_fails || r.stopped_in_display ? "1\n2040-01-01\n2020-01-01\n"
                                                              : "1\n2020-01-01\n2020-01-01\n");
    session.close_input();
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
    std::ifstream logged(log);
    const std::string trace{std::istreambuf_iterator<char>(logged), {}};
    delivered = trace.find("--- SIG" + signal_name + " ") != std::string::npos ||
                calls_in(trace, r.system_call) >= static_cast<std::size_t>(call);
    // SIGTSTP cannot stop it here: its process group is orphaned. SIGCONT ends nothing.
    if (delivered && r.signal_number != SIGTSTP && r.signal_number != SIGCONT) {
      EXPECT_TRUE(ended_by_signal(status, r.signal_number)) << *status;
    } else {
      EXPECT_TRUE(ended_with_status(status, r.curses_fails ? 1 : 0)) << *status;
    }
    EXPECT_TRUE(given_back_as_found(session));
    if (r.curses_fails) {
      // No display was shown, so nothing is written back: the questions stand once at most
      // (none where the signal came at the first write).
      EXPECT_LE(std::ranges::count(session.rows(), std::string(greeting_line_1)), 1)
          << session.screen();
    }
    ASSERT_LT(call, 1000) << "the signal is still delivered after 1000 calls";
  }
}

INSTANTIATE_TEST_SUITE_P(
    terminal_endings, signal_at_each_call,
    testing::Values(injected_row{"sigterm_at_each_write", "write", SIGTERM},
                    injected_row{"sigterm_at_each_ioctl", "ioctl", SIGTERM},
                    injected_row{"sigint_at_each_write", "write", SIGINT},
                    injected_row{"sighup_at_each_ioctl", "ioctl", SIGHUP},
                    injected_row{"sigtstp_at_each_write", "write", SIGTSTP},
                    injected_row{"sigtstp_at_each_ioctl", "ioctl", SIGTSTP},
                    injected_row{"sigcont_at_each_write", "write", SIGCONT},
                    injected_row{"sigcont_at_each_ioctl", "ioctl", SIGCONT},
                    injected_row{.name = "sigcont_at_each_ioctl_stopped_in_the_display",
                                 .system_call = "ioctl",
                                 .signal_number = SIGCONT,
                                 .stopped_in_display = true},
                    injected_row{.name = "sigcont_at_each_write_stopped_in_the_display",
                                 .system_call = "write",
                                 .signal_number = SIGCONT,
                                 .stopped_in_display = true},
                    injected_row{"sigterm_at_each_write_as_curses_fails", "write", SIGTERM, true},
                    injected_row{"sigterm_at_each_ioctl_as_curses_fails", "ioctl", SIGTERM, true}),
    row_name);

}  // namespace
