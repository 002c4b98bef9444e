#include "prompt_streams.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "job_control.h"
#include "terminal_io.h"
#include "transcript.h"

namespace {

// Set while the cursor stands after an echoed line that did not end, as after Ctrl-D on a
// half-typed answer (on a terminal in line mode, each read gives at most one line): what the
// program writes next starts a row of its own.
bool echoed_line_unended = false;

// The terminal echoes what it reads only in its own modes and on its own screen: an answer
// from a file, or from another terminal, never reaches this one.
bool input_is_echoed() {
  struct stat input = {};
  struct stat output = {};
  termios modes{};
  return isatty(STDIN_FILENO) && fstat(STDIN_FILENO, &input) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && input.st_rdev == output.st_rdev &&
         tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

ssize_t read_input(void* /*cookie*/, char* buffer, std::size_t size) {
  ssize_t count = 0;
  do {
    wait_for_input();
    count = read(STDIN_FILENO, buffer, size);
    // A non-blocking input that another reader emptied first, or a signal after the wait.
  } while (count < 0 && (errno == EAGAIN || errno == EINTR));
  if (count > 0 && input_is_echoed()) {
    add_echo_to_transcript({buffer, static_cast<std::size_t>(count)});
    echoed_line_unended = buffer[count - 1] != '\n';
  }
  return count;
}

// A cookie's write reports an error as 0, never as a negative count.
ssize_t write_output(void* /*cookie*/, const char* buffer, std::size_t size) {
  if (echoed_line_unended) {
    echoed_line_unended = false;
    add_output_to_transcript({"\n", write_to_terminal("\n")});
  }
  const std::size_t written = write_to_terminal({buffer, size});
  add_output_to_transcript({buffer, written});
  return static_cast<ssize_t>(written);
}

}  // namespace

std::FILE* open_prompt_input() {
  return fopencookie(nullptr, "r", cookie_io_functions_t{read_input, nullptr, nullptr, nullptr});
}

std::FILE* open_prompt_output() {
  return fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_output, nullptr, nullptr});
}
