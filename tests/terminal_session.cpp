#include "terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "pseudo_terminal.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr int address_sanitizer_status = 86;
constexpr int undefined_behavior_sanitizer_status = 87;

std::string trim_right(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Writes bytes whole to the descriptor `user` points to, which the program reads: the
// terminal's master side (what is typed, and the emulator's answers) or its input pipe.
void send_to_program(const char* bytes, std::size_t length, void* user) {
  const int fd = *static_cast<const int*>(user);
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written <= 0) {
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The program sees only what a user's session would give it, plus the clock under test.
std::vector<std::string> child_environment(const session_options& options, const std::string& home,
                                           const std::string& clock_file) {
  std::vector<std::string> environment = {
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "HOME=" + home,
      "TZ=" + options.time_zone,
  };
  if (options.term) {
    environment.push_back("TERM=" + *options.term);
  }
  // In a sanitizer build, a report ends the program with an exit status of its own, which
  // reap() tells apart from the program's own statuses.
  if (const char* value = std::getenv("ASAN_OPTIONS")) {
    environment.push_back(std::string("ASAN_OPTIONS=") + value +
                          ":exitcode=" + std::to_string(address_sanitizer_status));
  }
  if (const char* value = std::getenv("UBSAN_OPTIONS")) {
    environment.push_back(std::string("UBSAN_OPTIONS=") + value +
                          ":exitcode=" + std::to_string(undefined_behavior_sanitizer_status));
  }
  if (const char* value = std::getenv("LSAN_OPTIONS")) {
    environment.push_back(std::string("LSAN_OPTIONS=") + value);
  }
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  if (!clock_file.empty()) {
    // Read again at every reading of the clock, not once every ten seconds.
    environment.emplace_back("LD_PRELOAD=" FAKETIME_LIBRARY);
    environment.push_back("FAKETIME_TIMESTAMP_FILE=" + clock_file);
    environment.emplace_back("FAKETIME_NO_CACHE=1");
  } else if (!options.faketime.empty()) {
    environment.emplace_back("LD_PRELOAD=" FAKETIME_LIBRARY);
    environment.push_back("FAKETIME=" + options.faketime);
  }
  return environment;
}

// The program starts with every signal at its default but those the test ignores, whatever the
// test runner had changed; a blocked signal would never arrive at all.
void reset_signals(const std::vector<int>& ignored) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // Fails only for SIGKILL and SIGSTOP, which are at their default anyway.
    (void)std::signal(signal_number, SIG_DFL);
  }
  for (const int signal_number : ignored) {
    (void)std::signal(signal_number, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child, before exec; a descriptor that cannot be set up ends the child with status 126.
void put_on(int fd, int standard_fd) {
  if (fd < 0 || ::dup2(fd, standard_fd) < 0) {
    std::_Exit(126);
  }
  ::close(fd);
}

void replace_standard_input(input_source source, int pipe_end) {
  int fd = -1;
  switch (source) {
    case input_source::terminal:
      return;
    case input_source::pipe:
    case input_source::other_terminal:
      fd = pipe_end;
      break;
    case input_source::closed:
      ::close(STDIN_FILENO);
      return;
    case input_source::dev_null:
      fd = ::open("/dev/null", O_RDONLY);
      break;
    case input_source::write_only:
      fd = ::open("/dev/null", O_WRONLY);
      break;
    case input_source::directory:
      fd = ::open("/", O_RDONLY | O_DIRECTORY);
      break;
  }
  put_on(fd, STDIN_FILENO);
}

// Both ends of a new pipe, [read, write], closed on exec.
std::array<int, 2> new_pipe() {
  std::array<int, 2> ends{-1, -1};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
  return ends;
}

// An unnamed file, closed on exec; the child gets its own descriptor of it with dup2.
int new_file(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
  }
  return fd;
}

std::string file_contents(int fd) {
  std::string text;
  std::array<char, 4096> buffer;
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (count <= 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
    offset += count;
  }
}

void remove_faketime_leftovers(pid_t pid) {
  const std::string id = std::to_string(pid);
  ::unlink(("/dev/shm/faketime_shm_" + id).c_str());
  ::unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

int note_terminal_property(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_CURSORVISIBLE) {
    *static_cast<bool*>(user) = value->boolean != 0;
  }
  return 1;
}

// A file of /proc/PID whole, or nothing once the process is gone: read with read(2), since
// the C++ streams throw when the process ends in the middle.
std::string proc_text(pid_t pid, const std::string& file) {
  std::string text;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + file).c_str(), O_RDONLY);
  if (fd < 0) {
    return text;
  }
  std::array<char, 4096> buffer;
  for (ssize_t count = 0; (count = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

// The value of `field` in a "name: value" file of /proc/PID, or -1.
long proc_field(pid_t pid, const char* file, std::string_view field) {
  std::istringstream lines(proc_text(pid, file));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// The system call the process is blocked in and its first argument, or -1 for both.
std::pair<long, long> blocked_in(pid_t pid) {
  std::istringstream call(proc_text(pid, "syscall"));
  long number = -1;
  long first_argument = -1;
  call >> number >> std::hex >> first_argument;
  return {number, first_argument};
}

}  // namespace

const char* program_under_test() {
  return SALARY_TICKER_BINARY;
}

std::string test_terminfo() {
  return "TERMINFO=" TEST_TERMINFO;
}

std::string test_locales() {
  return "LOCPATH=" TEST_LOCALES;
}

terminal_session::terminal_session(const session_options& options)
    : uses_faketime_(!options.faketime.empty()),
      switches_screens_(options.switches_screens),
      program_is_child_(options.program_is_child),
      rows_(options.rows),
      columns_(options.columns) {
  std::vector<std::string> arguments = options.command;
  if (arguments.empty()) {
    arguments.emplace_back(program_under_test());
  }
  if (options.clock_set_by_test) {
    clock_file_ = home_.file("clock");
    set_clock(options.faketime);
  }
  const std::vector<std::string> environment =
      child_environment(options, home_.path.string(), clock_file_);

  std::array<int, 2> input_pipe{-1, -1};
  if (options.standard_input == input_source::pipe) {
    // A program that ends before it has read all it was sent closes the pipe: the test's
    // write then fails, rather than the test being ended by SIGPIPE. The program starts with
    // every signal at its default all the same (reset_signals).
    (void)std::signal(SIGPIPE, SIG_IGN);
    input_pipe = new_pipe();
    input_fd_ = input_pipe[1];
  } else if (options.standard_input == input_source::other_terminal) {
    // Its terminal side stands where the pipe's read end would; the test keeps the other.
    int program_side = -1;
    if (::openpty(&input_fd_, &program_side, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    input_pipe[0] = program_side;
    ::fcntl(input_fd_, F_SETFD, FD_CLOEXEC);
  }
  int child_output = -1;
  if (options.standard_output == output_target::pipe) {
    const std::array<int, 2> output_pipe = new_pipe();
    output_fd_ = output_pipe[0];
    child_output = output_pipe[1];
    output_is_pipe_ = true;
  } else if (options.standard_output == output_target::file) {
    output_fd_ = new_file("standard-output");
    child_output = output_fd_;
  }
  if (options.standard_error_apart) {
    error_fd_ = new_file("standard-error");
  }

  const spawned_program started =
      spawn_on_pseudo_terminal(arguments, environment, rows_, columns_, [&] {
        reset_signals(options.ignored_signals);
        replace_standard_input(options.standard_input, input_pipe[0]);
        if (child_output >= 0) {
          put_on(::dup(child_output), STDOUT_FILENO);
        }
        if (error_fd_ >= 0) {
          put_on(::dup(error_fd_), STDERR_FILENO);
        }
        // A test that ends the program by SIGQUIT leaves no core file behind.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (options.address_space_bytes > 0) {
          const auto bytes = static_cast<rlim_t>(options.address_space_bytes);
          const rlimit address_space{bytes, bytes};
          ::setrlimit(RLIMIT_AS, &address_space);
        }
        if (options.nonblocking_input) {
          ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (options.nonblocking_output) {
          ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        }
        if (options.echo_off) {
          termios modes{};
          ::tcgetattr(STDOUT_FILENO, &modes);
          modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
          ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
        }
      });
  if (started.pid < 0) {
    throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  }
  pid_ = started.pid;
  master_fd_ = started.master_fd;
  if (input_pipe[0] >= 0) {
    ::close(input_pipe[0]);
  }
  if (output_is_pipe_) {
    ::close(child_output);
    ::fcntl(output_fd_, F_SETFL, O_NONBLOCK);
  }
  // The program leaves the modes alone until its live display starts, so these are the
  // modes it was given.
  tcgetattr(master_fd_, &modes_at_start_);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, send_to_program, &master_fd_);
  screen_ = vterm_obtain_screen(vterm_);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks only_properties{};
    only_properties.settermprop = note_terminal_property;
    return only_properties;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  if (!options.wraps_at_margin) {
    constexpr std::string_view no_autowrap = "\033[?7l";
    vterm_input_write(vterm_, no_autowrap.data(), no_autowrap.size());
  }
}

terminal_session::~terminal_session() {
  if (!exit_status_) {
    // A wrapper's child outlives the wrapper: unshare's, for one, leads a PID namespace. It is
    // looked up once: it may end between two lookups, and the second would then give -1, for
    // which kill(2) signals every process there is.
    const pid_t child = program_is_child_ ? program() : -1;
    for (const pid_t pid : {child, pid_}) {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
      }
    }
    reap();
  }
  for (const int fd : {master_fd_, input_fd_, output_fd_, error_fd_, terminal_fd_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  vterm_free(vterm_);
}

void terminal_session::reap() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  after_exit(status);
}

void terminal_session::after_exit(int status) {
  exit_status_ = status;
  if (uses_faketime_) {
    remove_faketime_leftovers(pid_);
  }
  // Everything the program wrote is in the terminal's buffer by now.
  while (read_output(std::chrono::milliseconds{0})) {
  }
  if (WIFEXITED(status) && (WEXITSTATUS(status) == address_sanitizer_status ||
                            WEXITSTATUS(status) == undefined_behavior_sanitizer_status)) {
    ADD_FAILURE() << "the program stopped on a sanitizer report:\n" << screen();
  }
}

void terminal_session::type(std::string_view keys) {
  send_to_program(keys.data(), keys.size(), &master_fd_);
}

bool terminal_session::answer(std::string_view prompt, std::string_view answer,
                              std::chrono::milliseconds deadline) {
  if (!wait_for_prompt(prompt, deadline)) {
    return false;
  }
  type(answer);
  type("\r");
  return true;
}

bool terminal_session::read_output(std::chrono::milliseconds wait) {
  pollfd ready{master_fd_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
    return false;
  }
  std::array<char, 4096> buffer;
  const ssize_t count = ::read(master_fd_, buffer.data(), buffer.size());
  if (count <= 0) {
    // Once the program has ended, poll reports the hang-up at once and for ever: sleep a
    // little instead of spinning on it, and not the whole wait, which would make every
    // wait_for_exit as long as a slice.
    std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds{2}));
    return false;
  }
  output_.append(buffer.data(), static_cast<std::size_t>(count));
  std::string_view shown(buffer.data(), static_cast<std::size_t>(count));
  std::string without_switches;
  if (!switches_screens_) {
    // Each switch reaches the terminal whole, in the one write that carries it.
    without_switches = shown;
    for (const std::string_view sequence : {"\033[?1049h", "\033[?1049l"}) {
      for (std::size_t at = 0; (at = without_switches.find(sequence, at)) != std::string::npos;) {
        without_switches.erase(at, sequence.size());
      }
    }
    shown = without_switches;
  }
  vterm_input_write(vterm_, shown.data(), shown.size());
  return true;
}

bool terminal_session::wait_until(const std::function<bool()>& done,
                                  std::chrono::milliseconds deadline) {
  const steady::time_point give_up = steady::now() + deadline;
  for (;;) {
    if (done()) {
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(give_up - steady::now());
    if (left.count() <= 0) {
      return false;
    }
    // In short slices, since some waits watch more than the output (wait_for_exit reaps).
    read_output(std::min(left, std::chrono::milliseconds{50}));
  }
}

bool terminal_session::wait_for_screen(const std::vector<std::string>& expected,
                                       std::chrono::milliseconds deadline) {
  return wait_until(
      [&] {
        for (int r = 0; r < rows_; ++r) {
          const auto index = static_cast<std::size_t>(r);
          const std::string want = index < expected.size() ? expected[index] : "";
          if (row(r) != want) {
            return false;
          }
        }
        return true;
      },
      deadline);
}

bool terminal_session::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
  return wait_until([&] { return screen().find(text) != std::string::npos; }, deadline);
}

bool terminal_session::wait_for_prompt(std::string_view prompt,
                                       std::chrono::milliseconds deadline) {
  const std::string want = trim_right(std::string(prompt));
  return wait_until(
      [&] {
        const VTermPos at = cursor();
        const std::string before_cursor =
            trim_right(row(at.row).substr(0, static_cast<std::size_t>(at.col)));
        return before_cursor.ends_with(want);
      },
      deadline);
}

bool terminal_session::wait_for_question(std::string_view prompt) {
  return wait_for_prompt(prompt) && wait_for_read();
}

bool terminal_session::wait_until_blocked(watched who,
                                          const std::function<bool(long, long)>& in_call) {
  return wait_until([&] {
           // A shell puts each job in a process group of its own, led by the job's first process.
           const pid_t process = who == watched::program ? program() : foreground_group();
           if (who == watched::foreground_job && process == pid_) {
             return false;
           }
           // A stopped process still shows the call it will go on with once continued.
           const auto [number, first_argument] = blocked_in(process);
           return process_state(process) == 'S' && in_call(number, first_argument);
         }) &&
         drained();
}

bool terminal_session::wait_for_read(watched who) {
  // A read of standard input, or the ppoll that the program makes before each read (its only
  // ppoll).
  return wait_until_blocked(who, [](long number, long descriptor) {
    return (number == SYS_read && descriptor == STDIN_FILENO) || number == SYS_ppoll;
  });
}

bool terminal_session::wait_for_blocked_write(watched who) {
  return wait_until_blocked(who, [](long number, long descriptor) {
    return number == SYS_write && descriptor == STDOUT_FILENO;
  });
}

bool terminal_session::wait_for_system_call(long number, watched who) {
  return wait_until_blocked(
      who, [&](long blocked, long /*first_argument*/) { return blocked == number; });
}

bool terminal_session::drained() {
  while (read_output(std::chrono::milliseconds{0})) {
  }
  return true;
}

std::optional<int> terminal_session::wait_for_exit(std::chrono::milliseconds deadline) {
  wait_until(
      [&] {
        int status = 0;
        if (!exit_status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
          after_exit(status);
        }
        return exit_status_.has_value();
      },
      deadline);
  return exit_status_;
}

std::string terminal_session::row(int index) const {
  std::string text(static_cast<std::size_t>(columns_) * 4, '\0');
  const VTermRect line{index, index + 1, 0, columns_};
  const std::size_t length = vterm_screen_get_text(screen_, text.data(), text.size(), line);
  text.resize(length);
  return trim_right(text);
}

std::vector<std::string> terminal_session::rows() const {
  std::vector<std::string> all;
  all.reserve(static_cast<std::size_t>(rows_));
  for (int r = 0; r < rows_; ++r) {
    all.push_back(row(r));
  }
  return all;
}

std::string terminal_session::screen() const {
  std::string text;
  for (const std::string& line : rows()) {
    text += line;
    text += '\n';
  }
  return text;
}

VTermPos terminal_session::cursor() const {
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &at);
  return at;
}

void terminal_session::set_clock(std::string_view faketime) const {
  // Written whole and renamed into place, so that the program never reads half of it.
  const std::string written = clock_file_ + ".new";
  std::ofstream(written) << faketime << '\n';
  if (std::rename(written.c_str(), clock_file_.c_str()) != 0) {
    ADD_FAILURE() << "cannot set the program's clock in " << clock_file_;
  }
}

void terminal_session::send_input(std::string_view text) {
  send_to_program(text.data(), text.size(), &input_fd_);
}

void terminal_session::close_input() {
  if (input_fd_ >= 0) {
    ::close(input_fd_);
    input_fd_ = -1;
  }
}

std::string terminal_session::standard_output() {
  if (!output_is_pipe_) {
    return output_fd_ >= 0 ? file_contents(output_fd_) : std::string();
  }
  std::array<char, 4096> buffer;
  for (ssize_t count = 0; (count = ::read(output_fd_, buffer.data(), buffer.size())) > 0;) {
    piped_output_.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return piped_output_;
}

std::string terminal_session::standard_error() const {
  return error_fd_ >= 0 ? file_contents(error_fd_) : std::string();
}

void terminal_session::hang_up() {
  ::close(master_fd_);
  master_fd_ = -1;
}

void terminal_session::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_fd_, TIOCSWINSZ, &size);
}

pid_t terminal_session::foreground_group() const {
  return tcgetpgrp(master_fd_);
}

int terminal_session::input_waiting() {
  if (terminal_fd_ < 0) {
    terminal_fd_ = ::open(ptsname(master_fd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  int waiting = -1;
  if (terminal_fd_ < 0 || ::ioctl(terminal_fd_, FIONREAD, &waiting) != 0) {
    ADD_FAILURE() << "cannot read the terminal's input queue: " << std::strerror(errno);
  }
  return waiting;
}

void terminal_session::send_signal(int signal_number) const {
  // It has failed the test if the signal could not be sent.
  (void)signal_process(program(), signal_number);
}

bool signal_process(pid_t pid, int signal_number) {
  if (pid <= 0) {
    ADD_FAILURE() << "no process to send signal " << signal_number << " to: " << pid;
    return false;
  }
  if (::kill(pid, signal_number) != 0) {
    ADD_FAILURE() << "kill " << pid << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

void terminal_session::freeze() {
  send_signal(SIGSTOP);
  if (!wait_until([&] { return process_state(program()) == 'T'; })) {
    ADD_FAILURE() << "the program did not stop";
  }
  // Stopped, it writes nothing more: what it wrote is all in the terminal by now.
  drained();
}

void terminal_session::thaw() const {
  send_signal(SIGCONT);
}

bool process_ended(pid_t pid) {
  const char state = process_state(pid);
  return state == '\0' || state == 'Z';
}

char process_state(pid_t pid) {
  const std::string text = proc_text(pid, "stat");
  // The state follows the command's name, which is in parentheses and may hold spaces.
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() ? text[name_end + 2] : '\0';
}

bool pending_for_group(pid_t pid, int signal_number) {
  std::istringstream lines(proc_text(pid, "status"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("ShdPnd:")) {
      return ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1U) != 0;
    }
  }
  return false;
}

bool wait_reading_nothing(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto give_up_at = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up_at) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  return true;
}

pid_t terminal_session::program() const {
  if (!program_is_child_) {
    return pid_;
  }
  std::istringstream children(proc_text(pid_, "task/" + std::to_string(pid_) + "/children"));
  pid_t child = -1;
  children >> child;
  return child;
}

long terminal_session::resident_kib() const {
  return proc_field(program(), "status", "VmRSS");
}

long terminal_session::peak_resident_kib() const {
  return proc_field(program(), "status", "VmHWM");
}

long terminal_session::write_calls() const {
  return proc_field(program(), "io", "syscw");
}

double terminal_session::cpu_seconds() const {
  const std::string text = proc_text(program(), "stat");
  // The fields after the command's name, which is in parentheses and may hold spaces: state is
  // the first of them, utime and stime the 12th and 13th.
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) {
    ADD_FAILURE() << "no such process: " << program();
    return 0;
  }
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  double ticks = 0;
  for (int index = 1; index <= 13 && fields >> field; ++index) {
    if (index >= 12) {
      ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

termios terminal_session::modes() const {
  termios now{};
  tcgetattr(master_fd_, &now);
  return now;
}

testing::AssertionResult same_modes(const termios& a, const termios& b) {
  const std::array<std::pair<const char*, std::pair<tcflag_t, tcflag_t>>, 4> flags = {{
      {"input flags (c_iflag)", {a.c_iflag, b.c_iflag}},
      {"output flags (c_oflag)", {a.c_oflag, b.c_oflag}},
      {"control flags (c_cflag)", {a.c_cflag, b.c_cflag}},
      {"local flags (c_lflag)", {a.c_lflag, b.c_lflag}},
  }};
  for (const auto& [name, values] : flags) {
    if (values.first != values.second) {
      std::ostringstream difference;
      difference << name << " differ: " << std::oct << std::showbase << values.first << " against "
                 << values.second << ", these bits apart: " << (values.first ^ values.second);
      return testing::AssertionFailure() << difference.str();
    }
  }
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) {
      return testing::AssertionFailure()
             << "control character c_cc[" << i << "] differs: " << int{a.c_cc[i]} << " against "
             << int{b.c_cc[i]};
    }
  }
  return testing::AssertionSuccess();
}
