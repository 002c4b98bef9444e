#include "transcript.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// More than any terminal shows at once; what scrolled further off is not shown again. A
// fixed buffer, like the rest of the program's memory: the program needs no C++ runtime.
constexpr std::size_t kept_bytes = std::size_t{64} * 1024;
std::array<char, kept_bytes> kept;
std::size_t kept_length = 0;

// Makes room for `wanted` more bytes by dropping the oldest lines, or everything if the newest
// line alone would not fit.
void make_room(std::size_t wanted) {
  if (kept_length + wanted <= kept.size()) {
    return;
  }
  const std::size_t excess = kept_length + wanted - kept.size();
  const void* newline = excess < kept_length
                            ? std::memchr(kept.data() + excess, '\n', kept_length - excess)
                            : nullptr;
  const std::size_t drop =
      newline == nullptr ? kept_length : static_cast<const char*>(newline) - kept.data() + 1;
  std::memmove(kept.data(), kept.data() + drop, kept_length - drop);
  kept_length -= drop;
}

// The terminal echoes what it reads only in its own modes and on its own screen: an answer
// from a file, or from another terminal, never reaches this one.
bool input_is_echoed() {
  struct stat input {};
  struct stat output {};
  termios modes{};
  return isatty(STDIN_FILENO) && fstat(STDIN_FILENO, &input) == 0 &&
         fstat(STDOUT_FILENO, &output) == 0 && input.st_rdev == output.st_rdev &&
         tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

ssize_t read_input(void* /*cookie*/, char* buffer, std::size_t size) {
  const ssize_t count = read(STDIN_FILENO, buffer, size);
  if (count > 0 && input_is_echoed()) {
    add_to_transcript({buffer, static_cast<std::size_t>(count)});
  }
  return count;
}

// All of it, or as much as went before an error; a cookie's write reports an error as 0, never
// as a negative count. A signal's interruption is not an error of the terminal.
ssize_t write_output(void* /*cookie*/, const char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(STDOUT_FILENO, buffer + done, size - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return static_cast<ssize_t>(done);
    }
    add_to_transcript({buffer + done, static_cast<std::size_t>(written)});
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::FILE* open_transcribed_input() {
  return fopencookie(nullptr, "r", cookie_io_functions_t{read_input, nullptr, nullptr, nullptr});
}

std::FILE* open_transcribed_output() {
  return fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_output, nullptr, nullptr});
}

void restart_transcript() {
  kept_length = 0;
}

std::string_view transcript() {
  return {kept.data(), kept_length};
}

bool transcript_at_line_start() {
  return kept_length == 0 || kept[kept_length - 1] == '\n';
}

void add_to_transcript(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  if (bytes.size() > kept.size()) {
    bytes.remove_prefix(bytes.size() - kept.size());
  }
  make_room(bytes.size());
  std::memcpy(kept.data() + kept_length, bytes.data(), bytes.size());
  kept_length += bytes.size();
}
