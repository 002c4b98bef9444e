#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_directory.h"

// Where the program's standard input comes from: its terminal, or something it cannot read
// answers from.
enum class input_source {
  terminal,
  dev_null,    // at end of input from the start
  closed,      // no descriptor 0 at all
  write_only,  // /dev/null opened for writing only
  directory,   // a directory opened for reading
  pipe,        // a pipe the test writes with send_input, as in `printf ... | salary-ticker`
  // Another terminal, which the test types on with send_input, as in `salary-ticker <
  // /dev/pts/N`: it echoes there, never on the program's own.
  other_terminal,
};

// Where the program's standard output goes: its terminal, or somewhere a display cannot be.
enum class output_target {
  terminal,
  file,  // as in `salary-ticker > out.txt`
  pipe,  // as in `salary-ticker | tee log`
};

// How to start the program under test on its own pseudo-terminal.
struct session_options {
  // The program and any command it runs under (valgrind, say); empty: the one just built.
  std::vector<std::string> command = {};
  int rows = 24;
  int columns = 80;
  std::string time_zone = "UTC";
  std::optional<std::string> term = "xterm-256color";  // nothing: TERM unset
  // false: the emulator ignores the switch to a screen of the program's own that TERM
  // describes, as GNU screen does without `altscreen on`.
  bool switches_screens = true;
  // libfaketime's FAKETIME for the program alone: "2030-01-02 00:00:00" freezes the clock
  // there, "@2030-01-02 00:00:00 x10" starts it there ten times as fast. Empty: the real clock.
  std::string faketime = {};
  // The clock starts at `faketime` and then moves only when the test calls set_clock.
  bool clock_set_by_test = false;
  input_source standard_input = input_source::terminal;
  output_target standard_output = output_target::terminal;
  // Standard error into a file of its own, read with standard_error(), instead of the terminal.
  bool standard_error_apart = false;
  // Signals the program starts with ignored, as under `trap '' HUP` or nohup.
  std::vector<int> ignored_signals = {};
  // More variables for the program, "NAME=value".
  std::vector<std::string> environment = {};
  // Standard input or output left non-blocking (O_NONBLOCK), as some parents leave them; on
  // the terminal, input and output are one open file.
  bool nonblocking_input = false;
  bool nonblocking_output = false;
  // The program's address space in bytes, as `ulimit -v` sets it; 0: no limit.
  long address_space_bytes = 0;
  // The command runs the program as its child (sh -c, unshare): the waits and readings that
  // watch the program watch that child.
  bool program_is_child = false;
  // The terminal's echo off, as after `stty -echo`: what is typed is read but never shown.
  bool echo_off = false;
  // false: the emulator stops at the right margin instead of wrapping, as a terminal without
  // automatic margins (terminfo's am) does.
  bool wraps_at_margin = true;
};

// The path of the program just built.
const char* program_under_test();

// The environment that lets the program find the tests' own terminal descriptions
// (tests/terminfo.src), as TERM=test-padded and the rest need.
std::string test_terminfo();

// The environment that lets the program find the tests' own locales, as
// LC_ALL=fr_FR.ISO-8859-1 needs.
std::string test_locales();

// Which process a wait for a blocked system call watches: the program, or the job that the
// command under test, a shell, runs in the foreground.
enum class watched { program, foreground_job };

// How long a wait may take before the test gives up on it.
inline constexpr std::chrono::milliseconds screen_deadline{10000};

// The real program on a pseudo-terminal whose output is read through libvterm, so that tests
// see the screen a user would see. The destructor kills and reaps the program if it still runs.
class terminal_session {
 public:
  explicit terminal_session(const session_options& options = {});
  ~terminal_session();
  terminal_session(const terminal_session&) = delete;
  terminal_session& operator=(const terminal_session&) = delete;

  // Sends keys as typed: "\r" is Enter, "\x03" Ctrl-C, "\x04" Ctrl-D.
  void type(std::string_view keys);
  // Waits until the cursor stands right after `prompt` (trailing blanks aside), then types
  // `answer` and Enter.
  bool answer(std::string_view prompt, std::string_view answer,
              std::chrono::milliseconds deadline = screen_deadline);

  // Reads the program's output until `done` holds for the screen or the deadline passes.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = screen_deadline);
  // Waits until the top rows of the screen read `expected` and every row below them is blank.
  bool wait_for_screen(const std::vector<std::string>& expected,
                       std::chrono::milliseconds deadline = screen_deadline);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds deadline = screen_deadline);
  bool wait_for_prompt(std::string_view prompt,
                       std::chrono::milliseconds deadline = screen_deadline);
  // Waits for `prompt` and then until the program is blocked reading its answer: what the test
  // types or does next reaches it at that question.
  bool wait_for_question(std::string_view prompt);
  // Waits until the watched process is blocked reading its input, so that what the test does
  // next (a resize, a signal) reaches it there.
  bool wait_for_read(watched who = watched::program);
  // Waits until the watched process is blocked in a write to its terminal, which does not take
  // it.
  bool wait_for_blocked_write(watched who = watched::program);
  // Waits until the watched process is blocked in the system call `number` (SYS_poll, say).
  bool wait_for_system_call(long number, watched who = watched::program);
  // The wait status once the program has ended, or nothing if it still runs at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline = screen_deadline);

  // A screen row without its trailing blanks.
  std::string row(int index) const;
  std::vector<std::string> rows() const;
  // The whole screen, one row a line, for failure messages.
  std::string screen() const;
  VTermPos cursor() const;
  bool cursor_visible() const {
    return cursor_visible_;
  }

  // Writes to the program's standard input pipe, or closes it (input_source::pipe), or types
  // on its other terminal (input_source::other_terminal).
  void send_input(std::string_view text);
  void close_input();
  // What the program wrote to standard output when it was a file or a pipe, and to standard
  // error when it was kept apart.
  std::string standard_output();
  std::string standard_error() const;
  // Closes the terminal's master side, as a closed window or a dropped connection does.
  void hang_up();

  // Sets the program's clock, as libfaketime's FAKETIME would ("2040-01-01 00:00:01"); it
  // takes effect at the program's next reading of the clock (clock_set_by_test only).
  void set_clock(std::string_view faketime) const;

  // The process group that owns the terminal: the program's, or that of the job that the
  // command under test, a shell, runs in the foreground.
  pid_t foreground_group() const;
  // How many typed bytes wait in the terminal's input queue, unread. From the first call on,
  // the test holds the terminal open, so that they outlive the program.
  int input_waiting();

  void resize(int rows, int columns);
  // To the program: the command, or its child.
  void send_signal(int signal_number) const;
  // Stops the program with SIGSTOP, which it cannot catch, and reads all it has written, so
  // that what the test counts next (writes, frames) agrees with what it has seen; thaw
  // continues it.
  void freeze();
  void thaw() const;
  pid_t pid() const {
    return pid_;
  }
  // The program's process: the command's, or its child's (program_is_child); -1 when there
  // is none (yet).
  pid_t program() const;
  // The terminal's modes now, and as they were before the program started.
  termios modes() const;
  const termios& modes_at_start() const {
    return modes_at_start_;
  }
  // The program's resident memory now, and the most it has had, from /proc, in KiB.
  long resident_kib() const;
  long peak_resident_kib() const;
  // The write system calls the program has made so far, from /proc.
  long write_calls() const;
  // The processor time the program has used so far, user and system, in seconds.
  double cpu_seconds() const;
  // Everything the program has written to the terminal so far, escape sequences and all.
  const std::string& output() const {
    return output_;
  }
  std::size_t bytes_read() const {
    return output_.size();
  }

 private:
  // Feeds one chunk of output to the emulator; false when none came within `wait`.
  bool read_output(std::chrono::milliseconds wait);
  // Feeds the emulator all the output there is now; true. Once the program is seen waiting,
  // what it wrote before is all there.
  bool drained();
  void reap();
  // Waits until the watched process is blocked in a system call for which in_call(number, its
  // first argument) holds, then reads all it has written.
  bool wait_until_blocked(watched who, const std::function<bool(long, long)>& in_call);
  // Drains the output, cleans up after libfaketime and fails the test on a sanitizer report.
  void after_exit(int status);

  // The programs' HOME, where a shell keeps its history, and the clock's file: first, so that
  // it goes last, once the programs have.
  scratch_directory home_;
  int master_fd_ = -1;
  int input_fd_ = -1;   // the write end of the standard input pipe
  int output_fd_ = -1;  // the read end of the standard output pipe, or its file
  bool output_is_pipe_ = false;
  std::string piped_output_;
  int error_fd_ = -1;     // standard error's file
  int terminal_fd_ = -1;  // the terminal's own side, once input_waiting has opened it
  pid_t pid_ = -1;
  std::optional<int> exit_status_;  // the wait status, once reaped
  bool uses_faketime_ = false;
  bool switches_screens_ = true;
  std::string clock_file_;  // what the program's clock reads, when the test sets it
  bool program_is_child_ = false;
  int rows_;
  int columns_;
  termios modes_at_start_{};
  std::string output_;
  bool cursor_visible_ = true;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// A process's state from /proc: 'T' stopped, 'Z' ended but not yet reaped, '\0' gone.
char process_state(pid_t pid);

// Whether the process has ended, reaped by its parent or not yet.
bool process_ended(pid_t pid);

// Whether a signal sent to the process's whole group, as a signal key sends it, waits for it.
bool pending_for_group(pid_t pid, int signal_number);

// Waits until `done` holds, or the deadline passes, without reading the terminal (unlike
// terminal_session's waits): what the program writes meanwhile stays unread there.
bool wait_reading_nothing(const std::function<bool()>& done,
                          std::chrono::milliseconds deadline = screen_deadline);

// Sends a signal to one process, never to a group or to every process, which kill(2) would do
// for a pid of 0 or below; false, with a test failure, for such a pid or a failed kill.
bool signal_process(pid_t pid, int signal_number);

// Whether two sets of terminal modes agree on every flag and control character; if not, which
// differs.
testing::AssertionResult same_modes(const termios& a, const termios& b);
