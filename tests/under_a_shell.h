#pragma once

// The program as a job of a real interactive shell, bash or dash: the fixture that starts the
// shell, the steps a user takes at its prompt, and what /proc says of the processes it starts.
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
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "answering.h"
#include "faked_clocks.h"
#include "program_texts.h"
#include "scratch_directory.h"
#include "shell_screen.h"
#include "table_rows.h"
#include "terminal_session.h"

inline constexpr const char* shell_prompt = "shell$ ";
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
inline session_options shell_session(const char* term = "xterm-256color") {
  std::vector<std::string> command = {"env", std::string("PS1=") + shell_prompt};
  const std::vector<std::string>& shell = under_a_shell::GetParam().command;
  command.insert(command.end(), shell.begin(), shell.end());
  return {.command = command, .term = term, .faketime = frozen_clock};
}

// Runs the program from the shell's prompt.
inline bool start_program(terminal_session& session) {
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

// The passed screen, then the salary question after it, at which the program, the shell's
// foreground job, waits.
inline bool asking_after_the_passed_screen(terminal_session& session) {
  return session.wait_for_text(passed_line) && session.wait_for_prompt(salary_prompt) &&
         session.wait_for_read(watched::foreground_job);
}

inline bool reach(terminal_session& session, moment when) {
  if (!start_program(session)) {
    return false;
  }
  if (when == moment::display) {
    return type_answers(session, "1", "2040-01-01", "2030-01-01") &&
           session.wait_for_text("Time remaining:");
  }
  return type_answers(session, "1", "2030-01-01", "2030-01-01") &&
         asking_after_the_passed_screen(session);
}

// Types a command at the shell's prompt, then waits for the shell's next prompt, on a row
// below: the command and what the shell writes after it are on the screen by then.
inline bool run_at_prompt(terminal_session& session, const std::string& command) {
  const int typed_row = session.cursor().row;
  session.type(command + "\r");
  return session.wait_until([&] {
    const VTermPos at = session.cursor();
    return at.row > typed_row && session.row(at.row) == trimmed(shell_prompt) &&
           static_cast<std::size_t>(at.col) == std::string_view(shell_prompt).size();
  });
}

// Modes that a user sets with stty while the program is stopped, typed at the shell's prompt,
// and the check, at the prompt, that they are the terminal's.
inline bool set_modes_with_stty(terminal_session& session) {
  return run_at_prompt(session, "stty -ixon erase ^H");
}
inline bool modes_set_with_stty_in_place(terminal_session& session) {
  return run_at_prompt(session, "stty -a | grep -o -e -ixon -e 'erase = ^H' | tr '\\n' ,; echo") &&
         session.wait_for_text("erase = ^H,-ixon,");
}

// Ctrl-Z, then the shell's report and its prompt after it.
inline bool stop_with_ctrl_z(terminal_session& session) {
  session.type("\x1a");
  return session.wait_for_text("Stopped") && session.wait_for_prompt(shell_prompt);
}

inline bool stopped(pid_t pid) {
  return process_state(pid) == 'T';
}

// The index of the first row that starts with text, or -1.
inline int row_starting_with(const terminal_session& session, const std::string& text) {
  const std::vector<std::string> rows = session.rows();
  const auto found =
      std::ranges::find_if(rows, [&](const std::string& row) { return row.starts_with(text); });
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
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
inline pid_t program_started_by(pid_t shell) {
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
inline pid_t program_started_by_any(pid_t shell) {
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
inline long stat_field(pid_t pid, int index) {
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
inline pid_t program_in_session(pid_t shell) {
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
inline double cpu_seconds_of(pid_t pid) {
  return static_cast<double>(stat_field(pid, 12) + stat_field(pid, 13)) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Types `command &` at the shell's prompt, then waits until the job's program is found and
// `ready` holds for it. Its PID, or -1.
inline pid_t started_in_the_background(terminal_session& session, const std::string& command,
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

// The shells every test here runs under.
inline const std::vector<shell_row> shells = {
    {"bash", {"bash", "--norc", "--noprofile", "-i"}},
    {"dash", {"dash", "-i"}},
};
