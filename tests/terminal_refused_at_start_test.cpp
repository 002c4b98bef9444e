// Refused at start, before the first question, with one line on standard error and the terminal
// untouched; accepted where the display can be shown; and the display that cannot start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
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

// Runs the program on a pseudo-terminal and checks how it starts, by two tables of rows and one
// single test. Each refusal row becomes a terminal_session that must end by itself with status 1,
// and its message, the terminal's raw output and the terminal modes are then compared. The
// accepted rows go the other way and wait until the program blocks in a read at its first
// question. The last test answers all three questions under a memory limit, so the failure comes
// only when the display starts. Every check of a finished program relies on wait_for_exit first,
// which reaps it and drains what it wrote.
struct refusal_row {
  const char* name;
  // Without a value, TERM is left out of the program's environment altogether; an empty string
  // sets it to nothing. Both have a row, and both expect the same message.
  std::optional<std::string> term;
  output_target standard_output;
  const char* named;  // what the message must name
  // The message on the terminal, where a TERM that it quoted raw would act, instead of apart.
  bool message_on_terminal = false;
  // Added after the session's own PATH, HOME, TZ and TERM, as whole "NAME=value" strings.
  std::vector<std::string> environment = {};
  // Replaces the whole argument list, so a wrapper's row must name the program itself. Left empty,
  // the session runs the program alone.
  std::vector<std::string> command = {};  // the program under another command
  // The real width of the pseudo-terminal, unlike COLUMNS in the environment, which overrides it
  // only for a program that reads it.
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
  // Gives nothing if the program is still running at the deadline, as one that was not refused and
  // waits at its question would be. The assertion below must therefore come before any use of
  // *status.
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  // The value is the raw one from waitpid, not the exit status: an exit with 1 is printed here as
  // 256.
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  // On the terminal, the line ends as the terminal's newline translation makes it.
  const std::string message = r.message_on_terminal
                                  ? session.output().substr(0, session.output().find("\r\n")) + "\n"
                                  : session.standard_error();
  EXPECT_TRUE(message.starts_with("salary-ticker: ")) << message;
  // The first newline must be the last character, which makes it exactly one line. An empty
  // message would pass, as both sides are then npos, so the check of the prefix above is needed
  // too.
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  // Matched as plain text: in the row with escape sequences, `\\x1b` stands for the four
  // characters \x1b in the message, not for the escape byte.
  EXPECT_NE(message.find(r.named), std::string::npos) << message;
  // Tells something only in the rows with a file or a pipe; on a terminal the session has no
  // separate standard output and gives an empty string.
  EXPECT_EQ(session.standard_output(), "");
  if (r.message_on_terminal) {
    // Compares everything the terminal received, so text before or after the line fails as well.
    // If no "\r\n" came at all, the message above is the whole output, and this comparison fails.
    EXPECT_EQ(session.output(), message.substr(0, message.size() - 1) + "\r\n");
    // Searches the raw bytes, where a sequence is found even if a later one undid it. Sent raw,
    // the TERM of the escape sequences row would switch to the alternate screen and hide the
    // cursor.
    EXPECT_EQ(session.output().find('\033'), std::string::npos) << session.output();
    EXPECT_TRUE(own_screen_left(session));
    EXPECT_TRUE(session.cursor_visible());
  } else {
    // Standard error goes to a file of its own here, so the terminal must have received not a
    // single byte.
    EXPECT_EQ(session.output(), "") << session.screen();
  }
  // The modes at start were read by the session right after it spawned the program; the terminal's
  // master side stays open, so they can still be read after the exit.
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
}

// The limit is the largest short, 32767, so 32768 is the first size refused; LINES and COLUMNS are
// tried together and each alone, since either is enough. The test-* types are found only through
// TERMINFO, which test_terminfo() sets. In the `sh -c` rows the program's path is the shell's $0,
// and exec keeps the process the session waits for; stty must run inside, as the session opens the
// terminal with a real size. With setsid, -w is what passes the program's exit status on.
INSTANTIATE_TEST_SUITE_P(
    terminal_refused_at_start, refused_at_start,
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
        // Too tall alone, and with COLUMNS giving the width: the rows still come from the
        // description.
        refusal_row{
            .name = "a_description_taller_than_curses_on_a_window_of_unknown_size",
            .term = "test-tall",
            .standard_output = output_target::terminal,
            .named = "32767",
            .environment = {test_terminfo()},
            .command = {"sh", "-c", "stty rows 0 cols 0 && exec \"$0\"", program_under_test()}},
        refusal_row{
            .name = "a_description_taller_than_curses_with_columns_given",
            .term = "test-tall",
            .standard_output = output_target::terminal,
            .named = "32767",
            .environment = {test_terminfo(), "COLUMNS=100"},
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
  // The path must come first, since a command that is not empty replaces the session's default one
  // entirely.
  const accepted_start_row& r = GetParam();
  std::vector<std::string> command = {program_under_test()};
  command.insert(command.end(), r.arguments.begin(), r.arguments.end());
  terminal_session session(
      {.command = command, .faketime = frozen_clock, .environment = r.environment});
  // Waits for the prompt before the cursor and then for the program to block reading, with the
  // output drained, so the rows below are compared once the greeting is complete. The program is
  // left at its question; the session's destructor kills and reaps it.
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  EXPECT_EQ(session.row(0), greeting_line_1) << session.screen();
  EXPECT_EQ(session.row(1), greeting_line_2) << session.screen();
}

// 32767 is the last size accepted, one below the rows refused above. 40000x would be too large if
// its digits were taken, so its acceptance shows that the whole value is ignored.
INSTANTIATE_TEST_SUITE_P(
    terminal_refused_at_start, accepted_at_start,
    testing::Values(accepted_start_row{.name = "help_asked_for", .arguments = {"--help"}},
                    accepted_start_row{.name = "three_arguments", .arguments = {"x", "y", "z"}},
                    accepted_start_row{.name = "lines_and_columns_of_exactly_32767",
                                       .environment = {"LINES=32767", "COLUMNS=32767"}},
                    accepted_start_row{.name = "lines_that_curses_ignores",
                                       .environment = {"LINES=40000x"}}),
    row_name);

// Where curses cannot set up its screen (here too little memory for a window of 700 by 700),
// the program says so in a line of its own and leaves the terminal as it was.
TEST(terminal_refused_at_start, too_little_memory_for_the_window_ends_with_its_own_line) {
  // The variable's presence alone counts, whatever its value; the session passes it on to the
  // program too.
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  // The limit, 32 * 1024 * 1024 = 33554432 bytes, is set in the child before exec and counts all
  // mapped addresses, libraries included. The three full-size windows of curses (stdscr, curscr
  // and newscr) have 700 * 700 * 3 = 1470000 cells, which leaves less than 23 bytes for each. A
  // smaller window might fit, and the display would then start.
  terminal_session session({.rows = 700,
                            .columns = 700,
                            .faketime = frozen_clock,
                            .standard_error_apart = true,
                            .address_space_bytes = 32L << 20});
  // The questions must still work under the limit: a program that failed earlier would stop the
  // test here, not at the message below.
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  const std::string message = session.standard_error();
  // The C library's words for curses' failed allocation, not a guess at the cause.
  EXPECT_EQ(message, "salary-ticker: cannot start the display: Cannot allocate memory\n");
  // Unlike the refusals at start, this failure comes where the program was already setting up its
  // display, so modes changed on the way must have been put back.
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
  // Looks for the switch to the alternate screen in all the bytes since the start, so a switch
  // that was made and then undone fails too.
  EXPECT_EQ(session.output().find("\033[?1049h"), std::string::npos) << session.screen();
}

}  // namespace
