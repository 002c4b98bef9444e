// The program as a job of a real interactive shell, bash or dash, whose job control and own
// output (its prompt, "Stopped", the newline it writes after a job that SIGINT ended) decide
// what the user sees around the program's lines: Ctrl-Z, fg, the shell gone. The jobs started
// in the background are in terminal_background_jobs_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "answering.h"
#include "displays.h"
#include "faked_clocks.h"
#include "frames.h"
#include "program_texts.h"
#include "shell_screen.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "under_a_shell.h"

namespace {

// The shell writes a newline of its own after a job that SIGINT ended; the program leaves the
// line alone, so the shell's prompt comes right below the question, as after cat.
TEST_P(under_a_shell, ctrl_c_at_the_first_question_puts_its_prompt_on_the_next_row) {
  terminal_session session(shell_session());
  ASSERT_TRUE(start_program(session)) << session.screen();
  const int question = session.cursor().row;
  session.type("\x03");
  ASSERT_TRUE(session.wait_until([&] {
    return session.cursor().row > question && session.row(session.cursor().row) == "shell$";
  })) << session.screen();
  EXPECT_EQ(session.cursor().row, question + 1) << session.screen();
}

// A shell that writes its "Stopped" line where the cursor stands (dash) writes it below the
// last question, not over it, even where the display started in mid-line: answers pasted at
// once are echoed before the questions that follow them, which then share a line.
TEST_P(under_a_shell, ctrl_z_during_a_display_reports_below_the_last_question) {
  terminal_session session(shell_session());
  ASSERT_TRUE(start_program(session)) << session.screen();
  session.type("1\r2040-01-01\r2030-01-01\r");
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  // The last question ends its row, whatever the echo did to the rows before it; the shell's
  // report comes below it, after a blank row where the shell writes a newline first. The
  // kernel looks at the echo flag only once the stop signal has gone out, so on a busy machine
  // it may find the shell's modes that the program has just put back, and echo the key first,
  // as it does for cat.
  int stopped = row_starting_with(session, "[1]");
  if (stopped < 0) {
    stopped = row_starting_with(session, "^Z[1]");
  }
  ASSERT_GT(stopped, 0) << session.screen();
  int question = stopped - 1;
  while (question > 0 && session.row(question).empty()) {
    --question;
  }
  EXPECT_TRUE(session.row(question).ends_with("(YYYY-MM-DD):")) << session.screen();
}

// On a terminal without a screen of its own, where the display draws over the shell's lines
// and leaves the cursor below its last row, the shell's "Stopped" line still starts a row.
TEST_P(under_a_shell, ctrl_z_on_a_terminal_without_an_own_screen_reports_on_a_row_of_its_own) {
  terminal_session session(shell_session("vt100"));
  ASSERT_TRUE(reach(session, moment::display)) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  const std::vector<std::string> rows = session.rows();
  const auto report = std::ranges::find_if(
      rows, [](const std::string& row) { return row.find("Stopped") != std::string::npos; });
  ASSERT_NE(report, rows.end()) << session.screen();
  EXPECT_TRUE(report->starts_with("[1]") || report->starts_with("^Z[1]")) << session.screen();
}

struct stopped_ending_row {
  const char* name;
  moment when;
  // Typed at the shell's prompt while the program is stopped; none: SIGTERM and SIGCONT come
  // from elsewhere while the shell waits at its prompt.
  const char* command;
};

// Ended while stopped, the program has already given the terminal back and the shell has
// written its lines since: it writes nothing more, so nothing moves the cursor back over them.
TEST_P(under_a_shell, ended_while_stopped_it_leaves_the_shell_lines_where_they_were) {
  const std::vector<stopped_ending_row> endings = {
      {"kill during a display", moment::display, "kill %1"},
      {"kill -s HUP during a display", moment::display, "kill -s HUP %1"},
      {"kill -s INT during a display", moment::display, "kill -s INT %1"},
      {"kill at a later question", moment::prompt_after_display, "kill %1"},
      {"killed from elsewhere during a display", moment::display, nullptr},
  };
  for (const stopped_ending_row& ending : endings) {
    // The old fault came in some tries and not in others.
    for (int attempt = 1; attempt <= 4; ++attempt) {
      SCOPED_TRACE(std::string(ending.name) + ", try " + std::to_string(attempt));
      terminal_session session(shell_session());
      ASSERT_TRUE(reach(session, ending.when)) << session.screen();
      const pid_t program = session.foreground_group();
      ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
      const int command_row = session.cursor().row;
      const std::vector<std::string> before = session.rows();
      if (ending.command == nullptr) {
        const VTermPos at_prompt = session.cursor();
        ASSERT_TRUE(signal_process(program, SIGTERM));
        ASSERT_TRUE(signal_process(program, SIGCONT));
        ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
        // Not even a line's end: the cursor stays where the shell's prompt left it.
        EXPECT_EQ(session.cursor().row, at_prompt.row) << session.screen();
        EXPECT_EQ(session.cursor().col, at_prompt.col) << session.screen();
      } else {
        ASSERT_TRUE(run_at_prompt(session, ending.command)) << session.screen();
        // bash continues a job that it sends SIGTERM or SIGHUP; otherwise the signal waits
        // until the user continues the job.
        if (stopped(program)) {
          ASSERT_TRUE(run_at_prompt(session, "fg")) << session.screen();
        }
        ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
      }
      // The shell reports the job's end at its next prompt, if not before.
      ASSERT_TRUE(run_at_prompt(session, "echo over")) << session.screen();
      EXPECT_GT(row_starting_with(session, "over"), command_row) << session.screen();
      for (int r = 0; r < command_row; ++r) {
        EXPECT_EQ(session.row(r), before[static_cast<std::size_t>(r)])
            << "row " << r << " changed:\n"
            << session.screen();
      }
    }
  }
}

// Continued at a later question, the program shows it again as it was before Ctrl-Z: the last
// frame, the questions and what was typed; what is typed next is read as the answer.
TEST_P(under_a_shell, fg_at_a_later_question_shows_it_again) {
  terminal_session session(shell_session());
  ASSERT_TRUE(reach(session, moment::prompt_after_display)) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  session.type("fg\r");
  EXPECT_TRUE(session.wait_for_screen({"Earnings since program start: $0.00",
                                       "Earnings since target date: $0.00", passed_line,
                                       greeting_line_1, greeting_line_2, trimmed(salary_prompt)}))
      << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(session.wait_for_text("Earnings since target date: $86400.00")) << session.screen();
}

// Stopped at a later question and continued with fg, then ended: the shell's lines stay, and
// the outcome comes below them, with the end's report last.
TEST_P(under_a_shell, after_ctrl_z_and_fg_the_shell_lines_stay_above_the_outcome) {
  terminal_session session(shell_session());
  ASSERT_TRUE(reach(session, moment::prompt_after_display)) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_screen({"Earnings since program start: $0.00",
                                       "Earnings since target date: $0.00", passed_line,
                                       greeting_line_1, greeting_line_2, trimmed(salary_prompt)}))
      << session.screen();
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  session.type("\x1c");
  ASSERT_TRUE(session.wait_for_text("Quit")) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  const int fg = row_starting_with(session, std::string(shell_prompt) + "fg");
  const int outcome = row_starting_with(session, "Earnings since program start: $0.00");
  const int quit = row_starting_with(session, "Quit");
  ASSERT_GE(fg, 0) << session.screen();
  // Between them, the command that fg continued, which a long path wraps.
  EXPECT_GT(outcome, fg + 1) << session.screen();
  EXPECT_EQ(session.row(outcome + 2), passed_line) << session.screen();
  EXPECT_EQ(quit, outcome + 6) << session.screen();
}

// Typed during a display, which reads nothing, keys are discarded whatever ends or stops it:
// a signal from elsewhere too, not only Ctrl-C or Ctrl-Z, after which the terminal flushes
// them itself.
struct signal_row {
  const char* name;
  int signal_number;
};

TEST_P(under_a_shell, keys_typed_during_a_display_never_reach_the_shell) {
  const std::vector<signal_row> signals = {
      {"SIGTERM from elsewhere", SIGTERM},
      {"SIGTSTP from elsewhere", SIGTSTP},
  };
  for (const signal_row& r : signals) {
    SCOPED_TRACE(r.name);
    terminal_session session(shell_session());
    ASSERT_TRUE(reach(session, moment::display)) << session.screen();
    const pid_t program = session.foreground_group();
    session.type("echo LEAK\"ED\"\r");
    ASSERT_TRUE(session.wait_until([&] { return session.input_waiting() > 0; }));
    ASSERT_TRUE(signal_process(program, r.signal_number));
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    session.type("echo over\r");
    ASSERT_TRUE(session.wait_until([&] { return row_starting_with(session, "over") >= 0; }))
        << session.screen();
    EXPECT_EQ(row_starting_with(session, "LEAKED"), -1) << session.screen();
  }
}

struct shell_gone_row {
  const char* name;
  const char* traps;   // typed at the shell's prompt before the program starts
  bool window_closed;  // else the shell is killed and the window stays open
};

// Under `trap '' HUP`, the program outlives its shell: once the shell is gone (killed, the
// window still open) or the window is closed, nothing can show it again, and it ends.
TEST_P(under_a_shell, with_sighup_ignored_it_ends_once_its_shell_or_window_is_gone) {
  const std::vector<shell_gone_row> rows = {
      {"the shell killed, the window open", "trap '' HUP", false},
      {"the window closed, SIGTTOU ignored too", "trap '' HUP TTOU", true},
  };
  for (const shell_gone_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    ASSERT_TRUE(run_at_prompt(session, r.traps)) << session.screen();
    ASSERT_TRUE(reach(session, moment::display)) << session.screen();
    const pid_t program = session.foreground_group();
    const killed_at_the_end orphan{program};
    if (r.window_closed) {
      session.hang_up();
    } else {
      ASSERT_TRUE(signal_process(session.pid(), SIGKILL));
    }
    EXPECT_TRUE(session.wait_until([&] { return process_ended(program); }))
        << "still running after its shell or window went";
  }
}

// Continued with fg, the display hides the cursor again, and a second Ctrl-Z gives the shell
// its screen and a visible cursor as the first did.
TEST_P(under_a_shell, a_second_ctrl_z_after_fg_stops_it_again_on_the_shell_screen) {
  terminal_session session(shell_session());
  ASSERT_TRUE(reach(session, moment::display)) << session.screen();
  const pid_t program = session.foreground_group();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_until([&] {
    return !own_screen_left(session) && !session.cursor_visible() &&
           frame_totals(session).has_value();
  })) << session.screen();
  session.type("\x1a");
  ASSERT_TRUE(session.wait_until([&] {
    return stopped(program) && own_screen_left(session) &&
           session.row(session.cursor().row) == trimmed(shell_prompt);
  })) << session.screen();
  EXPECT_TRUE(session.cursor_visible());
}

// An ending signal at the very moment Ctrl-Z leaves the display or fg shows it again: once
// Ctrl-Z is noted, before the switch back from its screen is written; once it is written, where
// the end is that of a program stopped at the shell's screen, which writes nothing back there
// (here, from a later display, what came since the first would otherwise stand after the
// shell's lines); as the display's modes come back after fg, before the program has said that
// it shows the display; as the switch to its screen is written, before and after it has. The
// shell gets its own modes, its screen and a visible cursor all the same (dash, which repairs
// none, would show them broken).
TEST_P(under_a_shell, a_signal_as_ctrl_z_or_fg_switches_screens_leaves_the_shell_terminal) {
  struct moment_row {
    const char* name;
    const char* raised_at;       // RAISE_AFTER_CONTINUED_AT; empty: the first tcsetattr after fg
    bool stops = true;           // false: it ends before it stops, and fg is never typed
    bool later_display = false;  // a display after one that has passed
  };
  const std::vector<moment_row> rows = {
      {"as Ctrl-Z is about to leave the display's screen", "stop", false},
      {"as Ctrl-Z has left a later display's screen", "left", false, true},
      {"as the display's modes come back", ""},
      {"as its screen is entered again", "enter"},
      {"as its screen is about to be entered again", "before-enter"},
  };
  for (const moment_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    const termios at_prompt = session.modes();
    session.type("RAISE_AFTER_CONTINUED_AT=" + std::string(r.raised_at) +
                 " LD_PRELOAD=\"$LD_PRELOAD:" RAISE_AFTER_CONTINUED "\" " +
                 std::string(program_under_test()) + "\r");
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) &&
                session.wait_for_read(watched::foreground_job))
        << session.screen();
    if (r.later_display) {
      ASSERT_TRUE(type_answers(session, "1", "2030-01-01", "2030-01-01"));
      ASSERT_TRUE(asking_after_the_passed_screen(session)) << session.screen();
    }
    ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
    if (r.stops) {
      ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
      ASSERT_TRUE(run_at_prompt(session, "fg")) << session.screen();
    } else {
      session.type("\x1a");
      ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    }
    ASSERT_TRUE(run_at_prompt(session, "echo status=$?")) << session.screen();
    EXPECT_TRUE(session.wait_for_text("status=143")) << session.screen();
    EXPECT_TRUE(given_back_as_found(session, at_prompt));
    EXPECT_EQ(row_starting_with(session, passed_line), -1) << session.screen();
  }
}

// Stopped and continued at the first question, before any display, the program never leaves
// the shell's screen: the end of input finds it there.
TEST_P(under_a_shell, ctrl_z_and_fg_at_the_first_question_keep_the_shell_screen) {
  terminal_session session(shell_session());
  ASSERT_TRUE(start_program(session)) << session.screen();
  const pid_t program = session.foreground_group();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  session.type("\x04");
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  EXPECT_EQ(session.output().find(alternate_screen_on), std::string::npos) << session.screen();
  EXPECT_TRUE(session.cursor_visible());
}

// Ctrl-Z, bg and fg at a question: bg's read from the background stops it (tty input), and fg
// continues that read as the foreground job. A second Ctrl-Z then interrupts the read and
// stops the program again at once, as the first one did, without waiting for a key.
TEST_P(under_a_shell, after_ctrl_z_bg_and_fg_at_a_question_ctrl_z_stops_it_again) {
  terminal_session session(shell_session());
  ASSERT_TRUE(start_program(session)) << session.screen();
  const pid_t program = session.foreground_group();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  ASSERT_TRUE(run_at_prompt(session, "bg")) << session.screen();
  ASSERT_TRUE(session.wait_until([&] {
    return stopped(program) && session.foreground_group() != program;
  })) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_until([&] { return session.foreground_group() == program; }))
      << session.screen();
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  session.type("\x1a");
  EXPECT_TRUE(session.wait_until([&] {
    return stopped(program) && session.foreground_group() != program;
  })) << session.screen();
}

// Stopped from elsewhere (SIGSTOP, which it cannot answer) at a question after a display, the
// program leaves the shell the terminal; continued from elsewhere, it is a background job,
// and waits for fg to show again what it showed: the questions, in the shell's line modes,
// with a visible cursor, not the display.
TEST_P(under_a_shell, stopped_and_continued_from_elsewhere_at_a_later_question_asks_it_again) {
  terminal_session session(shell_session());
  ASSERT_TRUE(reach(session, moment::prompt_after_display)) << session.screen();
  const pid_t program = session.foreground_group();
  ASSERT_TRUE(signal_process(program, SIGSTOP));
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  ASSERT_TRUE(signal_process(program, SIGCONT));
  // Continued in the background, it stops again rather than touch the terminal.
  ASSERT_TRUE(session.wait_until([&] { return stopped(program); })) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(asking_after_the_passed_screen(session)) << session.screen();
  const termios asking = session.modes();
  EXPECT_NE(asking.c_lflag & ICANON, 0U);
  EXPECT_NE(asking.c_lflag & ECHO, 0U);
  EXPECT_TRUE(session.cursor_visible());
}

// The terminal's open file is the shell's and every job's: another job may make it
// non-blocking while the program runs (here perl, in the background). A question that the
// stopped output (Ctrl-S) then holds is written whole once the output goes on, even if a
// resize interrupts the wait for it.
TEST_P(under_a_shell, a_question_held_on_a_terminal_made_non_blocking_is_written_whole) {
  const scratch_directory folder;
  const std::string fifo = folder.file("go");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  session.type("(read go < " + fifo +
               "; perl -MFcntl -e 'fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | "
               "O_NONBLOCK) or die') & " +
               program_under_test() + "\r");
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) &&
              session.wait_for_read(watched::foreground_job))
      << session.screen();
  const pid_t program = session.foreground_group();
  std::ofstream(fifo) << "go\n";
  ASSERT_TRUE(session.wait_until([&] {
    std::ifstream fdinfo("/proc/" + std::to_string(program) + "/fdinfo/1");
    for (std::string line; std::getline(fdinfo, line);) {
      if (line.starts_with("flags:")) {
        return (std::stoul(line.substr(6), nullptr, 8) & O_NONBLOCK) != 0;
      }
    }
    return false;
  })) << "the terminal was not made non-blocking";
  session.type("\x13");
  session.type("1\r");
  ASSERT_TRUE(session.wait_for_system_call(SYS_poll, watched::foreground_job));
  session.resize(24, 100);
  ASSERT_TRUE(session.wait_for_system_call(SYS_poll, watched::foreground_job));
  session.type("\x11");
  EXPECT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
}

// Resized while stopped, the display that fg continues is drawn at the window's new width.
TEST_P(under_a_shell, resized_while_stopped_it_draws_at_the_new_width_after_fg) {
  terminal_session session(shell_session());
  ASSERT_TRUE(reach(session, moment::display)) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  session.resize(24, 30);
  session.type("fg\r");
  EXPECT_TRUE(session.wait_for_screen(
      wrapped({"Earnings since program start: $0.00", "Earnings since target date: $0.00",
               "Time remaining: 10 years, 0 months, 1 days", "0 hours, 0 minutes, 0 seconds"},
              30)))
      << session.screen();
}

// Ctrl-S holds a frame's write, and Ctrl-Z, which lets the output go again, comes while the
// frame is drawn: the program stops at once, not after the second's sleep.
TEST_P(under_a_shell,
       ctrl_z_while_a_frame_is_drawn_stops_it_within_a_fifth_of_a_second_in_real_time) {
  terminal_session session(shell_session());
  ASSERT_TRUE(reach(session, moment::display)) << session.screen();
  const pid_t program = session.foreground_group();
  session.type("\x13");
  ASSERT_TRUE(session.wait_for_blocked_write(watched::foreground_job))
      << "the frame is not waiting";
  const steady::time_point typed = steady::now();
  session.type("\x1a");
  ASSERT_TRUE(session.wait_until([&] { return stopped(program); }, std::chrono::seconds{3}))
      << session.screen();
  EXPECT_LT(steady::now() - typed, std::chrono::milliseconds{200});
}

// Sends SIGCONT to a process over and over, from a thread of its own, from the moment its group
// has the terminal on for as long as it lives. Not before: continued while the shell has the
// terminal, the program stops again, and bash may count that stop after its own fg.
class continued_over_and_over {
 public:
  continued_over_and_over(const terminal_session& session, pid_t pid)
      : sender_([&session, pid](const std::stop_token& stop) {
          while (!stop.stop_requested() && session.foreground_group() != ::getpgid(pid)) {
          }
          while (!stop.stop_requested() && ::kill(pid, SIGCONT) == 0) {
          }
        }) {}

 private:
  std::jthread sender_;
};

// fg continues the program once; continues from elsewhere, sent over and over as it shows its
// screen again, come at every step of that and of the hand-back after it. None may take the
// display's modes, or the hand-back's, for the shell's: the end gives back the shell's own.
TEST_P(under_a_shell, continues_from_elsewhere_around_fg_leave_the_shell_its_modes) {
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    GTEST_SKIP() << "LeakSanitizer's check at the end stops the program with ptrace, which "
                    "continues sent over and over keep from ever stopping";
  }
  struct flood_row {
    const char* name;
    moment when;
    const char* ending;  // typed once the program is shown again
  };
  const std::vector<flood_row> rows = {
      {"during a display, then Ctrl-C", moment::display, "\x03"},
      {"at a question after a display, then Ctrl-D", moment::prompt_after_display, "\x04"},
  };
  for (const flood_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    const termios at_prompt = session.modes();
    ASSERT_TRUE(reach(session, r.when)) << session.screen();
    const pid_t program = program_in_session(session.pid());
    ASSERT_GT(program, 0);
    ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
    const std::size_t before_fg = session.output().size();
    {
      // Until it is shown again, and on through the hand-back.
      const continued_over_and_over flood(session, program);
      session.type("fg\r");
      ASSERT_TRUE(session.wait_until([&] {
        return session.output().find(r.when == moment::display ? "Time remaining:" : salary_prompt,
                                     before_fg) != std::string::npos;
      })) << session.screen();
      session.type(r.ending);
      ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
    }
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    EXPECT_TRUE(same_modes(session.modes(), at_prompt));
  }
}

// Modes that the user sets with stty while the program is stopped are the shell's from then
// on: the end gives those back, not the ones the program found at start (dash, which repairs
// nothing, shows what the program left).
TEST_P(under_a_shell, modes_set_while_stopped_are_kept_at_the_end) {
  const std::vector<stopped_ending_row> rows = {
      {"at the first question, then Ctrl-D", moment::display, nullptr},
      {"during a display, then Ctrl-C", moment::display, "\x03"},
      {"at a later question, then Ctrl-D", moment::prompt_after_display, "\x04"},
  };
  for (const stopped_ending_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(shell_session());
    if (r.command == nullptr) {
      ASSERT_TRUE(start_program(session)) << session.screen();
    } else {
      ASSERT_TRUE(reach(session, r.when)) << session.screen();
    }
    const pid_t program = session.foreground_group();
    ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
    ASSERT_TRUE(set_modes_with_stty(session)) << session.screen();
    session.type("fg\r");
    if (r.command != nullptr && r.when == moment::display) {
      ASSERT_TRUE(session.wait_until([&] { return !own_screen_left(session); }))
          << session.screen();
      ASSERT_TRUE(wait_for_totals(session)) << session.screen();
    } else {
      ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
    }
    session.type(r.command == nullptr ? "\x04" : r.command);
    ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    EXPECT_TRUE(modes_set_with_stty_in_place(session)) << session.screen();
  }
}

// Modes set with stty while the program is stopped in a display are those of the questions
// that follow it once it has passed, as they are the shell's at the end.
TEST_P(under_a_shell, modes_set_while_stopped_in_a_display_are_the_next_questions) {
  session_options options = shell_session();
  // Ten seconds before the retirement, until the test moves the clock past it.
  options.faketime = "2039-12-31 23:59:50";
  options.clock_set_by_test = true;
  terminal_session session(options);
  ASSERT_TRUE(start_program(session)) << session.screen();
  ASSERT_TRUE(type_answers(session, "1", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  ASSERT_TRUE(set_modes_with_stty(session)) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_until([&] { return !own_screen_left(session); })) << session.screen();
  session.set_clock("2040-01-01 00:00:01");
  ASSERT_TRUE(asking_after_the_passed_screen(session)) << session.screen();
  const termios at_question = session.modes();
  EXPECT_EQ(at_question.c_iflag & IXON, 0U);
  EXPECT_EQ(at_question.c_cc[VERASE], '\b');
}

// The modes of a first display, which every later one must run with.
termios first_display_modes() {
  terminal_session session({.faketime = frozen_clock});
  EXPECT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
  return session.modes();
}

// Ctrl-Z, then SIGCONT as the shell's `fg` sends it. The harness's program leads a session of
// its own, so the kernel does not actually stop it, but the program leaves its screen and
// resumes it all the same, showing again what it showed, until `done` holds.
bool stop_and_continue(terminal_session& session, const std::function<bool()>& done) {
  session.type("\x1a");
  const bool resumed = session.wait_until(done);
  session.send_signal(SIGCONT);
  return resumed;
}

TEST(terminal_job_control, ctrl_z_at_a_prompt_after_a_display_keeps_the_next_display_modes) {
  const termios display_modes = first_display_modes();
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(reach_a_prompt_after_a_display(session)) << session.screen();
  // Resumed, it shows the question again below the passed frame, as it was before Ctrl-Z.
  const std::size_t bytes_before = session.bytes_read();
  ASSERT_TRUE(stop_and_continue(session, [&] {
    return session.bytes_read() > bytes_before + 100 &&
           session.rows() == std::vector<std::string>{"Earnings since program start: $0.00",
                                                      "Earnings since target date: $0.00",
                                                      passed_line,
                                                      greeting_line_1,
                                                      greeting_line_2,
                                                      trimmed(salary_prompt),
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      "",
                                                      ""};
  })) << session.screen();
  ASSERT_TRUE(session.wait_for_question(salary_prompt)) << session.screen();
  // Read as typed, with the line edited before Enter.
  session.type("31557600x\x7f\r");
  ASSERT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  EXPECT_TRUE(session.cursor_visible());
  ASSERT_TRUE(session.answer(retire_prompt, "2040-01-01")) << session.screen();
  ASSERT_TRUE(session.answer(count_from_prompt, "2030-01-01")) << session.screen();
  EXPECT_TRUE(shows_the_ten_year_display(session)) << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), display_modes));
  EXPECT_FALSE(session.cursor_visible());
}

TEST(terminal_job_control, ctrl_z_during_a_display_repaints_it_and_keeps_it_ticking) {
  const termios display_modes = first_display_modes();
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  const std::optional<totals> before = frame_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  const std::size_t bytes_before = session.bytes_read();
  ASSERT_TRUE(stop_and_continue(session, [&] { return session.bytes_read() > bytes_before; }));
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start >= before->since_start + 2 &&
           session.row(2).starts_with("Time remaining: ");
  })) << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), display_modes));
}

// Once shown again after Ctrl-Z, the display holds continues again, as before it: a continue
// from elsewhere (kill -CONT, a second fg) cuts none of its seconds short with an extra frame.
TEST(terminal_job_control, after_ctrl_z_continues_from_elsewhere_draw_no_extra_frames) {
  terminal_session session({.faketime = frozen_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  const std::size_t bytes_before = session.bytes_read();
  ASSERT_TRUE(stop_and_continue(session, [&] { return session.bytes_read() > bytes_before; }));
  ASSERT_TRUE(session.wait_for_system_call(SYS_clock_nanosleep)) << session.screen();
  const std::size_t frames_before = frames_in(session.output());
  constexpr int continues = 10;
  for (int i = 0; i < continues; ++i) {
    session.send_signal(SIGCONT);
    ASSERT_TRUE(session.wait_for_system_call(SYS_clock_nanosleep)) << session.screen();
  }
  // A second may have ended meanwhile, with its frame.
  EXPECT_LE(frames_in(session.output()) - frames_before, 2U);
}

// Started with Ctrl-Z ignored (as under a shell without job control), it ignores Ctrl-Z: the
// display goes on ticking.
TEST(terminal_job_control, ctrl_z_ignored_at_start_leaves_the_display_ticking) {
  terminal_session session({.faketime = fast_clock, .ignored_signals = {SIGTSTP}});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  const std::optional<totals> before = wait_for_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  const std::size_t typed_at = session.output().size();
  session.type("\x1a");
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start >= before->since_start + 3;
  })) << session.screen();
  EXPECT_FALSE(session.wait_for_exit(std::chrono::milliseconds{0}).has_value());
  EXPECT_EQ(session.output().find("\033[?1049l", typed_at), std::string::npos)
      << "it left its screen";
}

INSTANTIATE_TEST_SUITE_P(terminal_job_control, under_a_shell, testing::ValuesIn(shells), row_name);

}  // namespace
