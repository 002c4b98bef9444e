// Preloaded into the program by a job-control test: once the program has been continued after
// it stopped itself for Ctrl-Z (its raise of SIGTSTP returns), it raises SIGTERM as soon as a
// given call returns, so that an ending signal comes at that very moment after fg. The call is
// the first tcsetattr, where the display's modes come back; with RAISE_AFTER_CONTINUED_AT=enter
// in the environment, the first write that switches to the alternate screen (xterm's
// "\033[?1049h"), where the display's screen is entered again.
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

volatile std::sig_atomic_t continued = 0;

template <typename Function>
Function* real(const char* name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's one way to a function
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Read once, before the program runs: a signal handler may write.
const bool at_enter = [] {
  const char* at = std::getenv("RAISE_AFTER_CONTINUED_AT");
  return at != nullptr && std::strcmp(at, "enter") == 0;
}();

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
  if (!at_enter) {
    raise_once_continued();
  }
  return result;
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto real_write = real<ssize_t(int, const void*, size_t)>("write");
  const ssize_t result = real_write(descriptor, bytes, count);
  if (at_enter && std::string_view(static_cast<const char*>(bytes), count).find("\033[?1049h") !=
                      std::string_view::npos) {
    raise_once_continued();
  }
  return result;
}
