// Preloaded into the program by a job-control test: once the program has been continued
// (SIGCONT), the first tcsetattr after that raises SIGTERM as soon as it returns, so that an
// ending signal comes at the very moment the display's modes come back after fg.
#include <dlfcn.h>
#include <termios.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t continued = 0;

void note_continued(int /*signal_number*/) {
  continued = 1;
}

__attribute__((constructor)) void watch_continues() {
  struct sigaction on_continue = {};
  on_continue.sa_handler = note_continued;
  on_continue.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &on_continue, nullptr);
}

}  // namespace

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int descriptor, int when, const termios* modes) {
  using real_tcsetattr = int (*)(int, int, const termios*);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's one way to a function
  static const auto real = reinterpret_cast<real_tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = real(descriptor, when, modes);
  if (continued != 0) {
    continued = 0;
    (void)std::raise(SIGTERM);
  }
  return result;
}
