// Preloaded into the program by a job-control test, to raise SIGTERM at one exact moment of
// Ctrl-Z and fg, chosen by RAISE_AFTER_CONTINUED_AT in the environment:
// - unset: once the program has been continued after it stopped itself for Ctrl-Z (its raise
//   of SIGTSTP returns), as soon as the first tcsetattr returns, where the display's modes
//   come back;
// - "enter": then as soon as the first write that switches to the alternate screen (xterm's
//   "\033[?1049h") returns, where the display's screen is entered again;
// - "before-enter": then just before that write, where the program already says that it shows
//   the display, and has saved the cursor (sc) where the shell left it;
// - "stop": once the program's Ctrl-Z handler has returned, just before the first write that
//   switches back from the alternate screen ("\033[?1049l"), where Ctrl-Z leaves it;
// - "left": then as soon as the next write returns (the line's end), once the program has said
//   that the shell's screen is shown again.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "preloaded.h"

namespace {

volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t stop_noted = 0;
volatile std::sig_atomic_t switched_back = 0;

// Read once, before the program runs: a signal handler may write.
bool raised_at(const char* moment) {
  const char* at = std::getenv("RAISE_AFTER_CONTINUED_AT");
  return at != nullptr && std::strcmp(at, moment) == 0;
}
const bool at_enter = raised_at("enter");
const bool before_enter = raised_at("before-enter");
const bool at_stop = raised_at("stop");
const bool after_stop = raised_at("left");

// The program's own Ctrl-Z handler, which noted_stop calls and follows.
void (*program_on_stop)(int) = nullptr;

void noted_stop(int signal_number) {
  program_on_stop(signal_number);
  stop_noted = 1;
}

void raise_once_continued() {
  if (continued != 0) {
    continued = 0;
    (void)real<int(int)>("raise")(SIGTERM);
  }
}

}  // namespace

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int raise(int signal_number) {
  static const auto real_raise = real<int(int)>("raise");
  const int result = real_raise(signal_number);
  if (signal_number == SIGTSTP) {
    continued = 1;
  }
  return result;
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int descriptor, int when, const termios* modes) {
  static const auto real_tcsetattr = real<int(int, int, const termios*)>("tcsetattr");
  const int result = real_tcsetattr(descriptor, when, modes);
  if (!at_enter && !before_enter) {
    raise_once_continued();
  }
  return result;
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto real_write = real<ssize_t(int, const void*, size_t)>("write");
  const bool leaves =
      stop_noted != 0 &&
      std::string_view(static_cast<const char*>(bytes), count).find("\033[?1049l") !=
          std::string_view::npos;
  if (at_stop && leaves) {
    stop_noted = 0;
    (void)real<int(int)>("raise")(SIGTERM);
  }
  if (before_enter &&
      std::string_view(static_cast<const char*>(bytes), count).find("\033[?1049h") !=
          std::string_view::npos) {
    raise_once_continued();
  }
  const ssize_t result = real_write(descriptor, bytes, count);
  if (after_stop && switched_back != 0) {
    switched_back = 0;
    (void)real<int(int)>("raise")(SIGTERM);
  }
  if (after_stop && leaves) {
    stop_noted = 0;
    switched_back = 1;
  }
  if (at_enter && std::string_view(static_cast<const char*>(bytes), count).find("\033[?1049h") !=
                      std::string_view::npos) {
    raise_once_continued();
  }
  return result;
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int sigaction(int signal_number, const struct sigaction* action,
                         struct sigaction* previous) {
  return sigaction_wrapping(
      signal_number, action, previous,
      (at_stop || after_stop) && signal_number == SIGTSTP ? noted_stop : nullptr, &program_on_stop);
}
