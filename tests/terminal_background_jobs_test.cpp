// The program as a job that a real interactive shell, bash or dash, starts in the background
// (`&`, `timeout`, a subshell): it leaves the terminal to the shell until it is the foreground
// job, and the shell's job control reports it as it does any job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "answering.h"
#include "displays.h"
#include "faked_clocks.h"
#include "program_texts.h"
#include "scratch_directory.h"
#include "shell_screen.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "under_a_shell.h"

namespace {

class a_background_job : public under_a_shell {};

// How a job that the shell started in the background ends.
enum class background_end {
  timeout,  // `timeout` ends it, from a script: timeout makes a process group of its own
  kill,     // `kill %1`
  fg,       // `fg`, which shows the display, then Ctrl-C
};

struct background_row {
  const char* name;
  background_end end;
};

// Not the foreground job, the program never touches the terminal: it stops as the kernel
// stops a job that changes its terminal, and whatever then ends it finds the shell's modes,
// screen and cursor as the shell had them. Brought to the foreground, it shows its display.
TEST_P(a_background_job, a_job_in_the_background_leaves_the_terminal_to_the_shell) {
  const std::vector<background_row> rows = {
      {"timeout from a script", background_end::timeout},
      {"& then kill %1", background_end::kill},
      {"& then fg, then Ctrl-C", background_end::fg},
  };
  const answers_file answers;
  ASSERT_FALSE(answers.path.empty());
  const std::string started = std::string(program_under_test()) + " < " + answers.path;
  for (const background_row& r : rows) {
    SCOPED_TRACE(r.name);
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    const termios at_prompt = session.modes();
    if (r.end == background_end::timeout) {
      ASSERT_TRUE(run_at_prompt(session, "bash -c 'timeout 2 " + started + "'; echo status=$?"))
          << session.screen();
      EXPECT_TRUE(session.wait_for_text("status=124")) << session.screen();
    } else {
      const pid_t program = started_in_the_background(session, started, stopped);
      ASSERT_GT(program, 0) << "not stopped in the background:\n" << session.screen();
      if (r.end == background_end::kill) {
        ASSERT_TRUE(run_at_prompt(session, "kill %1")) << session.screen();
      } else {
        session.type("fg\r");
        ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
        session.type("\x03");
        ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
        ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
        ASSERT_TRUE(run_at_prompt(session, "echo status=$?")) << session.screen();
        EXPECT_TRUE(session.wait_for_text("status=130")) << session.screen();
      }
    }
    ASSERT_TRUE(run_at_prompt(session, "echo over")) << session.screen();
    EXPECT_TRUE(given_back_as_found(session, at_prompt));
  }
}

// Job control's own reports of a background job: the whole job stops when the program does,
// not only the program; a job whose input is already at its end ends, with status 0.
TEST_P(a_background_job, a_background_job_stops_whole_and_ends_at_the_end_of_its_input) {
  const answers_file answers;
  ASSERT_FALSE(answers.path.empty());
  {
    SCOPED_TRACE("a subshell that runs it, then echo");
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    session.type("(" + std::string(program_under_test()) + " < " + answers.path +
                 "; echo done) &\r");
    // The subshell stops a moment after the program: the shell lists the job as stopped only
    // once both are.
    ASSERT_TRUE(session.wait_until([&] {
      const pid_t program = program_started_by_any(session.pid());
      return program > 0 && stopped(program) && stopped(static_cast<pid_t>(stat_field(program, 2)));
    })) << session.screen();
    // Its questions may come before or after the shell's next prompt: the listing is known
    // whole once the line after it is on the screen.
    session.type("jobs; echo listed\r");
    ASSERT_TRUE(session.wait_until([&] { return row_starting_with(session, "listed") >= 0; }))
        << session.screen();
    EXPECT_EQ(session.screen().find("Running"), std::string::npos) << session.screen();
    EXPECT_NE(session.screen().find("Stopped"), std::string::npos) << session.screen();
  }
  {
    SCOPED_TRACE("input at its end from the start");
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    ASSERT_TRUE(run_at_prompt(
        session, std::string(program_under_test()) + " < /dev/null & wait $!; echo status=$?"))
        << session.screen();
    EXPECT_TRUE(session.wait_for_text("status=0")) << session.screen();
    EXPECT_TRUE(given_back_as_found(session, session.modes()));
  }
}

// Starts the program with & and waits until it has asked its first question and stopped at
// its read, where the shell sees it stop: bash's fg sends no SIGCONT to a job that it still
// takes for running, and reports it stopped again at once. Its PID, or -1.
pid_t asking_in_the_background(terminal_session& session) {
  return started_in_the_background(session, program_under_test(), [&](pid_t program) {
    return stopped(program) && session.output().find(salary_prompt) != std::string::npos;
  });
}

// Started with &, it asks its first question on the shell's screen; continued with fg and ended
// there, it never switched to a screen of its own.
TEST_P(a_background_job, started_with_and_then_fg_the_first_question_stays_on_the_shell_screen) {
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  const pid_t program = asking_in_the_background(session);
  ASSERT_GT(program, 0) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  session.type("\x04");
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  EXPECT_EQ(session.output().find(alternate_screen_on), std::string::npos) << session.screen();
  EXPECT_TRUE(session.cursor_visible());
}

// Stopped in the background before its display, then continued with fg, it shows the display
// at once, not a second's wait later.
TEST_P(a_background_job,
       fg_of_a_job_stopped_in_the_background_shows_its_display_at_once_in_real_time) {
  const answers_file answers;
  ASSERT_FALSE(answers.path.empty());
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  ASSERT_GT(started_in_the_background(
                session, std::string(program_under_test()) + " < " + answers.path, stopped),
            0)
      << session.screen();
  const steady::time_point typed = steady::now();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  EXPECT_LT(steady::now() - typed, std::chrono::milliseconds{500});
}

// Orphaned as it starts (a subshell that ran it with & has ended), the program can neither
// stop nor reach the foreground: it waits, a check a second, drawing nothing over the shell and
// costing next to no processor time, until a signal ends it. Its answers come through a fifo
// once the subshell has ended, so that it starts orphaned however busy the machine is.
TEST_P(a_background_job, an_orphaned_job_waits_without_drawing_or_spinning_in_real_time) {
  const scratch_directory folder;
  const std::string fifo = folder.file("answers");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  const termios at_prompt = session.modes();
  session.type("(" + std::string(program_under_test()) + " < " + fifo + " &)\r");
  // The subshell's child, which opens the fifo before it runs the program, left to another
  // parent, and the terminal the shell's again.
  ASSERT_TRUE(session.wait_until([&] {
    return session.foreground_group() == session.pid() &&
           std::ranges::any_of(std::filesystem::directory_iterator("/proc"),
                               [&](const std::filesystem::directory_entry& entry) {
                                 const pid_t pid = std::atoi(entry.path().filename().c_str());
                                 const long parent = pid > 0 && pid != session.pid() &&
                                                             stat_field(pid, 4) == session.pid()
                                                         ? stat_field(pid, 2)
                                                         : -1;
                                 return parent > 0 &&
                                        stat_field(static_cast<pid_t>(parent), 4) != session.pid();
                               });
  })) << session.screen();
  std::ofstream(fifo) << "1\n2040-01-01\n2030-01-01\n";
  pid_t program = -1;
  const killed_at_the_end orphan{program};
  ASSERT_TRUE(session.wait_until([&] {
    program = program_in_session(session.pid());
    return program > 0 && session.output().find(count_from_prompt) != std::string::npos;
  })) << session.screen();
  const double cpu_before = cpu_seconds_of(program);
  session.wait_until([] { return false; }, std::chrono::seconds{3});
  EXPECT_NE(stat_field(program, 1), 'T');
  EXPECT_LT(cpu_seconds_of(program) - cpu_before, 0.1);
  EXPECT_EQ(session.output().find("Earnings since"), std::string::npos) << session.screen();
  ASSERT_TRUE(signal_process(program, SIGTERM));
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); }));
  ASSERT_TRUE(run_at_prompt(session, "echo over")) << session.screen();
  EXPECT_TRUE(given_back_as_found(session, at_prompt));
}

// Started with &, the program first reads the terminal's modes while the shell's line editor
// has it (bash: no ICANON, no ECHO). The modes it gives back are those it finds once it is the
// foreground job: a question after fg, a passed display and another Ctrl-Z and fg echoes what
// is typed, and Ctrl-C ends it.
TEST_P(a_background_job, started_with_and_then_fg_it_asks_in_the_shell_modes) {
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  const pid_t program = asking_in_the_background(session);
  ASSERT_GT(program, 0) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  // The question stands above the shell's echo of fg.
  session.type("1\r");
  ASSERT_TRUE(session.answer(retire_prompt, "2030-01-01") &&
              session.answer(count_from_prompt, "2030-01-01"))
      << session.screen();
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  ASSERT_TRUE(stop_with_ctrl_z(session)) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
  const termios asking = session.modes();
  EXPECT_NE(asking.c_lflag & ICANON, 0U);
  EXPECT_NE(asking.c_lflag & ECHO, 0U);
  EXPECT_NE(asking.c_lflag & ISIG, 0U);
  session.type("12");
  EXPECT_TRUE(session.wait_for_prompt(std::string(salary_prompt) + "12")) << session.screen();
  session.type("\x03");
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  ASSERT_TRUE(run_at_prompt(session, "echo status=$?")) << session.screen();
  EXPECT_TRUE(session.wait_for_text("status=130")) << session.screen();
}

// Where SIGTTOU was ignored at start, the kernel lets the program take the terminal as a
// background job, and it draws there; ended there, by `kill %1` at the prompt or a signal from
// elsewhere, it gives the terminal back as it took it, and the shell, which reads the terminal
// all the while, reads on. bash's modes after `kill %1` are not checked: bash reads them for
// its line editor at the very moment the program gives them back, and keeps whichever it
// found; a signal from elsewhere comes while the editor waits, and there they are.
// How the background display ends.
enum class background_ending {
  kill_at_the_prompt,    // `kill %1`, typed
  sigterm,               // SIGTERM from elsewhere
  sigtstp_then_sigterm,  // SIGTSTP from elsewhere, which stops it, then SIGTERM and SIGCONT
  // SIGTERM from elsewhere while the shell runs a command in the foreground, with the next
  // command typed ahead: that line is the shell's, and waits for it.
  sigterm_with_a_command_typed_ahead,
};

struct background_ending_row {
  const char* name;
  background_ending how;
};

TEST_P(a_background_job, with_sigttou_ignored_a_background_display_gives_the_terminal_back) {
  const std::vector<background_ending_row> endings = {
      {"kill %1 at the prompt", background_ending::kill_at_the_prompt},
      {"SIGTERM from elsewhere", background_ending::sigterm},
      {"SIGTSTP from elsewhere, then SIGTERM", background_ending::sigtstp_then_sigterm},
      {"SIGTERM from elsewhere, a command typed ahead",
       background_ending::sigterm_with_a_command_typed_ahead},
  };
  const answers_file answers;
  ASSERT_FALSE(answers.path.empty());
  for (const background_ending_row& ending : endings) {
    SCOPED_TRACE(ending.name);
    terminal_session session(shell_session());
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    ASSERT_TRUE(run_at_prompt(session, "trap '' TTOU")) << session.screen();
    const termios at_prompt = session.modes();
    const pid_t program = started_in_the_background(
        session, std::string(program_under_test()) + " < " + answers.path,
        [&](pid_t) { return session.output().find("Time remaining:") != std::string::npos; });
    ASSERT_GT(program, 0) << session.screen();
    EXPECT_FALSE(own_screen_left(session)) << session.screen();
    switch (ending.how) {
      case background_ending::kill_at_the_prompt:
        // Ctrl-J: the display's modes, which dash reads in, do not turn Enter into a line's
        // end.
        session.type("kill %1\n");
        break;
      case background_ending::sigterm:
        ASSERT_TRUE(signal_process(program, SIGTERM));
        break;
      case background_ending::sigtstp_then_sigterm:
        ASSERT_TRUE(signal_process(program, SIGTSTP));
        // Stopped, it has given the terminal back as it took it.
        ASSERT_TRUE(session.wait_until([&] { return stopped(program); })) << session.screen();
        EXPECT_TRUE(session.wait_until([&] {
          return own_screen_left(session) && session.cursor_visible();
        })) << session.screen();
        EXPECT_TRUE(same_modes(session.modes(), at_prompt));
        ASSERT_TRUE(signal_process(program, SIGTERM));
        ASSERT_TRUE(signal_process(program, SIGCONT));
        break;
      case background_ending::sigterm_with_a_command_typed_ahead: {
        session.type("sleep 60\n");
        ASSERT_TRUE(session.wait_until([&] { return session.foreground_group() != session.pid(); }))
            << session.screen();
        const pid_t sleeping = session.foreground_group();
        const std::string typed_ahead = "echo typed-ahead\n";
        session.type(typed_ahead);
        ASSERT_TRUE(session.wait_until([&] { return session.input_waiting() > 0; }));
        ASSERT_TRUE(signal_process(program, SIGTERM));
        ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
        EXPECT_EQ(session.input_waiting(), static_cast<int>(typed_ahead.size()));
        ASSERT_TRUE(signal_process(sleeping, SIGTERM));
        // Its output, then the shell's prompt on a row below, where the test goes on typing.
        // The command may not have been echoed: it may have been typed in the display's modes.
        EXPECT_TRUE(session.wait_until([&] {
          const std::vector<std::string> rows = session.rows();
          const auto ran = std::ranges::find_if(rows, [](const std::string& row) {
            return row.ends_with("typed-ahead") && !row.ends_with("echo typed-ahead");
          });
          const VTermPos at = session.cursor();
          return ran != rows.end() && at.row > ran - rows.begin() &&
                 session.row(at.row) == trimmed(shell_prompt) &&
                 static_cast<std::size_t>(at.col) == std::string_view(shell_prompt).size();
        })) << session.screen();
        break;
      }
    }
    ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
    ASSERT_TRUE(session.wait_until([&] { return own_screen_left(session); })) << session.screen();
    ASSERT_TRUE(run_at_prompt(session, "echo over")) << session.screen();
    EXPECT_TRUE(session.cursor_visible());
    if (ending.how != background_ending::kill_at_the_prompt ||
        GetParam().command.front() == "dash") {
      EXPECT_TRUE(same_modes(session.modes(), at_prompt));
    }
  }
}

// The flags of the open file that the shell reads its commands from: the terminal's, which
// every job shares.
long shell_input_flags(pid_t shell) {
  std::ifstream fdinfo("/proc/" + std::to_string(shell) + "/fdinfo/0");
  for (std::string line; std::getline(fdinfo, line);) {
    if (line.starts_with("flags:")) {
      return std::stol(line.substr(6), nullptr, 8);
    }
  }
  return -1;
}

// Ended as a background display (SIGTTOU ignored), the program gives the terminal back with
// writes that may wait: the open file it would make non-blocking to bound them is the one the
// shell reads meanwhile, whose reads would then fail. Here it is stopped after the hand-back's
// first write, and the shell's file is checked then.
TEST_P(a_background_job, with_sigttou_ignored_its_end_leaves_the_shell_input_blocking) {
  const answers_file answers;
  ASSERT_FALSE(answers.path.empty());
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  ASSERT_TRUE(run_at_prompt(session, "trap '' TTOU")) << session.screen();
  const pid_t program = started_in_the_background(
      session,
      "AT_CALL=write AT_CALL_NUMBER=1 AT_CALL_DOES=stop-after AT_CALL_FROM=ending "
      "LD_PRELOAD=\"$LD_PRELOAD:" AT_ONE_CALL "\" " +
          std::string(program_under_test()) + " < " + answers.path,
      [&](pid_t) { return session.output().find("Time remaining:") != std::string::npos; });
  ASSERT_GT(program, 0) << session.screen();
  ASSERT_NE(shell_input_flags(session.pid()) & O_NONBLOCK, O_NONBLOCK);
  ASSERT_TRUE(signal_process(program, SIGTERM));
  ASSERT_TRUE(session.wait_until([&] { return stopped(program); })) << session.screen();
  EXPECT_EQ(shell_input_flags(session.pid()) & O_NONBLOCK, 0);
  ASSERT_TRUE(signal_process(program, SIGCONT));
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
}

// Started with & and stopped there before its display, the program finds the shell's modes
// again once fg continues it, stty's changes made meanwhile included: the end gives those back
// (dash, which repairs nothing, shows what the program left).
TEST_P(a_background_job, modes_set_while_it_waits_for_the_foreground_are_kept_at_the_end) {
  const answers_file answers;
  ASSERT_FALSE(answers.path.empty());
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  const pid_t program = started_in_the_background(
      session, std::string(program_under_test()) + " < " + answers.path, stopped);
  ASSERT_GT(program, 0) << session.screen();
  // The shell's prompt may stand before the program's questions or after them.
  ASSERT_TRUE(set_modes_with_stty(session)) << session.screen();
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  session.type("\x03");
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  EXPECT_TRUE(modes_set_with_stty_in_place(session)) << session.screen();
}

// Where SIGTTOU was ignored at start, a background job at its first question has taken
// nothing: its question stands on the shell's screen, where the shell's editor reads on in its
// own modes. Ended from elsewhere, the job leaves both as they are: what is typed next goes on
// after its question, and the modes stay the shell's.
TEST_P(a_background_job,
       with_sigttou_ignored_a_job_ended_at_its_first_question_leaves_the_shell_be) {
  const scratch_directory folder;
  const std::string fifo = folder.file("answers");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open, so that the program's read waits for answers that never come.
  const int held_open = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held_open, 0);
  terminal_session session(shell_session());
  ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
  ASSERT_TRUE(run_at_prompt(session, "trap '' TTOU")) << session.screen();
  const termios at_prompt = session.modes();
  const pid_t program = started_in_the_background(
      session, std::string(program_under_test()) + " < " + fifo, [&](pid_t started) {
        return session.output().find(salary_prompt) != std::string::npos &&
               process_state(started) == 'S';
      });
  ASSERT_GT(program, 0) << session.screen();
  ASSERT_TRUE(signal_process(program, SIGTERM));
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
  EXPECT_TRUE(run_at_prompt(session, "echo over")) << session.screen();
  EXPECT_GE(row_starting_with(session, std::string(salary_prompt) + "echo over"), 0)
      << session.screen();
  EXPECT_TRUE(same_modes(session.modes(), at_prompt));
  ::close(held_open);
}

INSTANTIATE_TEST_SUITE_P(terminal_background_jobs, a_background_job, testing::ValuesIn(shells),
                         row_name);

}  // namespace
