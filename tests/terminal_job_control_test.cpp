// The program as a job of a real interactive shell, bash or dash, whose job control and own
// output (its prompt, "Stopped", the newline it writes after a job that SIGINT ended) decide
// what the user sees around the program's lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include <vector>

#include "answering.h"
#include "displays.h"
#include "faked_clocks.h"
#include "frames.h"
#include "program_texts.h"
#include "scratch_directory.h"
#include "shell_screen.h"
#include "table_rows.h"
#include "terminal_session.h"

namespace {

constexpr const char* shell_prompt = "shell$ ";
using steady = std::chrono::steady_clock;

struct shell_row {
  const char* name;
  std::vector<std::string> command;
};

class under_a_shell : public testing::TestWithParam<shell_row> {
 protected:
  void SetUp() override {
    const std::string& shell = GetParam().command.front();
    if (::access(("/usr/bin/" + shell).c_str(), X_OK) != 0 &&
        ::access(("/bin/" + shell).c_str(), X_OK) != 0) {
      GTEST_SKIP() << shell << " is not installed";
    }
  }
};

// The shell on the test's terminal, waiting at its prompt.
session_options shell_session(const char* term = "xterm-256color") {
  std::vector<std::string> command = {"env", std::string("PS1=") + shell_prompt};
  const std::vector<std::string>& shell = under_a_shell::GetParam().command;
  command.insert(command.end(), shell.begin(), shell.end());
  return {.command = command, .term = term, .faketime = frozen_clock};
}

// Runs the program from the shell's prompt.
bool start_program(terminal_session& session) {
  if (!session.wait_for_prompt(shell_prompt)) {
    return false;
  }
  session.type(std::string(program_under_test()) + "\r");
  return session.wait_for_prompt(salary_prompt) && session.wait_for_read(watched::foreground_job);
}

// Where the program stands when the test acts.
enum class moment {
  display,               // a display that runs for ten years
  prompt_after_display,  // the salary question after a display that has passed
};

bool reach(terminal_session& session, moment when) {
  if (!start_program(session)) {
    return false;
  }
  if (when == moment::display) {
    return type_answers(session, "1", "2040-01-01", "2030-01-01") &&
           session.wait_for_text("Time remaining:");
  }
  return type_answers(session, "1", "2030-01-01", "2030-01-01") &&
         session.wait_for_text(passed_line) && session.wait_for_prompt(salary_prompt) &&
         session.wait_for_read(watched::foreground_job);
}

// Types a command at the shell's prompt, then waits for the shell's next prompt, on a row
// below: the command and what the shell writes after it are on the screen by then.
bool run_at_prompt(terminal_session& session, const std::string& command) {
  const int typed_row = session.cursor().row;
  session.type(command + "\r");
  return session.wait_until([&] {
    const VTermPos at = session.cursor();
    return at.row > typed_row && session.row(at.row) == trimmed(shell_prompt) &&
           static_cast<std::size_t>(at.col) == std::string_view(shell_prompt).size();
  });
}

// Ctrl-Z, then the shell's report and its prompt after it.
bool stop_with_ctrl_z(terminal_session& session) {
  session.type("\x1a");
  return session.wait_for_text("Stopped") && session.wait_for_prompt(shell_prompt);
}

bool stopped(pid_t pid) {
  return process_state(pid) == 'T';
}

// The index of the first row that starts with text, or -1.
int row_starting_with(const terminal_session& session, const std::string& text) {
  const std::vector<std::string> rows = session.rows();
  const auto found =
      std::ranges::find_if(rows, [&](const std::string& row) { return row.starts_with(text); });
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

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

// Three answers for a display that runs for ten years, in a file of their own, as
// `salary-ticker < answers` reads them; path is empty where it cannot be written.
struct answers_file {
  scratch_directory folder;
  std::string path;
  answers_file() {
    if (!folder.path.empty() && std::ofstream(folder.file("answers"))
                                    << "1\n2040-01-01\n2030-01-01\n") {
      path = folder.file("answers");
    }
  }
};

// The shell's child that runs the program, started as a job of its own; -1 while there is
// none.
pid_t program_started_by(pid_t shell) {
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) {
      continue;
    }
    // pid (comm) state ppid ...
    const std::size_t comm_end = line.rfind(')');
    if (comm_end == std::string::npos || line.find("(salary-ticker)") == std::string::npos) {
      continue;
    }
    if (std::atoi(line.c_str() + comm_end + 4) == shell) {
      return std::atoi(line.c_str());
    }
  }
  return -1;
}

// The first salary-ticker process that descends from the shell, however deep (a subshell's
// child); -1 while there is none.
pid_t program_started_by_any(pid_t shell) {
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.find("(salary-ticker)") == std::string::npos) {
      continue;
    }
    const pid_t found = std::atoi(line.c_str());
    for (pid_t ancestor = found; ancestor > 1;) {
      std::ifstream ancestor_stat("/proc/" + std::to_string(ancestor) + "/stat");
      std::string ancestor_line;
      if (!std::getline(ancestor_stat, ancestor_line)) {
        break;
      }
      ancestor = std::atoi(ancestor_line.c_str() + ancestor_line.rfind(')') + 4);
      if (ancestor == shell) {
        return found;
      }
    }
  }
  return -1;
}

// A /proc/PID/stat field after the command's name, 1 being the state; -1 where there is none.
long stat_field(pid_t pid, int index) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
    return -1;
  }
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 1; i <= index && fields >> field; ++i) {
    if (i == index) {
      return i == 1 ? field[0] : std::atol(field.c_str());
    }
  }
  return -1;
}

// The salary-ticker process of the shell's session, whoever its parent is now; -1 while there
// is none.
pid_t program_in_session(pid_t shell) {
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator("/proc")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    // Fields after the name: state, ppid, pgrp, session.
    if (pid > 0 && std::getline(comm, name) && name == "salary-ticker" &&
        stat_field(pid, 4) == shell) {
      return pid;
    }
  }
  return -1;
}

// The processor time a process has used, user and system, in seconds.
double cpu_seconds_of(pid_t pid) {
  return static_cast<double>(stat_field(pid, 12) + stat_field(pid, 13)) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Types `command &` at the shell's prompt, then waits until the job's program is found and
// `ready` holds for it. Its PID, or -1.
pid_t started_in_the_background(terminal_session& session, const std::string& command,
                                const std::function<bool(pid_t)>& ready) {
  session.type(command + " &\r");
  pid_t program = -1;
  if (!session.wait_until([&] {
        program = program_started_by(session.pid());
        return program > 0 && ready(program);
      })) {
    return -1;
  }
  return program;
}

// Kills, on every way out of a test, the program that it leaves orphaned: nothing else would.
struct killed_at_the_end {
  const pid_t& program;
  explicit killed_at_the_end(const pid_t& watched) : program(watched) {}
  killed_at_the_end(const killed_at_the_end&) = delete;
  killed_at_the_end& operator=(const killed_at_the_end&) = delete;
  ~killed_at_the_end() {
    if (program > 0 && !process_ended(program)) {
      (void)::kill(program, SIGKILL);
    }
  }
};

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
TEST_P(under_a_shell, a_job_in_the_background_leaves_the_terminal_to_the_shell) {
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
TEST_P(under_a_shell, a_background_job_stops_whole_and_ends_at_the_end_of_its_input) {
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
TEST_P(under_a_shell, started_with_and_then_fg_the_first_question_stays_on_the_shell_screen) {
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
TEST_P(under_a_shell, fg_of_a_job_stopped_in_the_background_shows_its_display_at_once) {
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
TEST_P(under_a_shell, an_orphaned_job_waits_without_drawing_or_spinning) {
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
    return !on_shell_screen(session) && !session.cursor_visible() &&
           frame_totals(session).has_value();
  })) << session.screen();
  session.type("\x1a");
  ASSERT_TRUE(session.wait_until([&] {
    return stopped(program) && on_shell_screen(session) &&
           session.row(session.cursor().row) == trimmed(shell_prompt);
  })) << session.screen();
  EXPECT_TRUE(session.cursor_visible());
}

// An ending signal at the very moment Ctrl-Z leaves the display or fg shows it again: once
// Ctrl-Z is noted, before the switch back from its screen is written; as the display's modes
// come back after fg, before the program has said that it shows the display; as the switch to
// its screen is written, after it has. The shell gets its own modes, its screen and a visible
// cursor all the same (dash, which repairs none, would show them broken).
TEST_P(under_a_shell, a_signal_as_ctrl_z_or_fg_switches_screens_leaves_the_shell_terminal) {
  struct moment_row {
    const char* name;
    const char* raised_at;  // RAISE_AFTER_CONTINUED_AT; empty: the first tcsetattr after fg
    bool stops = true;      // false: it ends before it stops, and fg is never typed
  };
  const std::vector<moment_row> rows = {
      {"as Ctrl-Z is about to leave the display's screen", "stop", false},
      {"as the display's modes come back", ""},
      {"as its screen is entered again", "enter"},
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
TEST_P(under_a_shell, ctrl_z_while_a_frame_is_drawn_stops_it_within_a_fifth_of_a_second) {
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

// Started with &, the program first reads the terminal's modes while the shell's line editor
// has it (bash: no ICANON, no ECHO). The modes it gives back are those it finds once it is the
// foreground job: a question after fg, a passed display and another Ctrl-Z and fg echoes what
// is typed, and Ctrl-C ends it.
TEST_P(under_a_shell, started_with_and_then_fg_it_asks_in_the_shell_modes) {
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
    ASSERT_TRUE(run_at_prompt(session, "stty -ixon erase ^H")) << session.screen();
    session.type("fg\r");
    if (r.command != nullptr && r.when == moment::display) {
      ASSERT_TRUE(session.wait_until([&] { return !on_shell_screen(session); }))
          << session.screen();
      ASSERT_TRUE(wait_for_totals(session)) << session.screen();
    } else {
      ASSERT_TRUE(session.wait_for_read(watched::foreground_job)) << session.screen();
    }
    session.type(r.command == nullptr ? "\x04" : r.command);
    ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
    ASSERT_TRUE(session.wait_for_prompt(shell_prompt)) << session.screen();
    ASSERT_TRUE(
        run_at_prompt(session, "stty -a | grep -o -e -ixon -e 'erase = ^H' | tr '\\n' ,; echo"))
        << session.screen();
    EXPECT_TRUE(session.wait_for_text("erase = ^H,-ixon,")) << session.screen();
  }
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
};

struct background_ending_row {
  const char* name;
  background_ending how;
};

TEST_P(under_a_shell, with_sigttou_ignored_a_background_display_gives_the_terminal_back) {
  const std::vector<background_ending_row> endings = {
      {"kill %1 at the prompt", background_ending::kill_at_the_prompt},
      {"SIGTERM from elsewhere", background_ending::sigterm},
      {"SIGTSTP from elsewhere, then SIGTERM", background_ending::sigtstp_then_sigterm},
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
    EXPECT_FALSE(on_shell_screen(session)) << session.screen();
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
          return on_shell_screen(session) && session.cursor_visible();
        })) << session.screen();
        EXPECT_TRUE(same_modes(session.modes(), at_prompt));
        ASSERT_TRUE(signal_process(program, SIGTERM));
        ASSERT_TRUE(signal_process(program, SIGCONT));
        break;
    }
    ASSERT_TRUE(session.wait_until([&] { return process_ended(program); })) << session.screen();
    ASSERT_TRUE(session.wait_until([&] { return on_shell_screen(session); })) << session.screen();
    ASSERT_TRUE(run_at_prompt(session, "echo over")) << session.screen();
    EXPECT_TRUE(session.cursor_visible());
    if (ending.how != background_ending::kill_at_the_prompt ||
        GetParam().command.front() == "dash") {
      EXPECT_TRUE(same_modes(session.modes(), at_prompt));
    }
  }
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

INSTANTIATE_TEST_SUITE_P(terminal_job_control, under_a_shell,
                         testing::Values(shell_row{"bash", {"bash", "--norc", "--noprofile", "-i"}},
                                         shell_row{"dash", {"dash", "-i"}}),
                         row_name);

}  // namespace
