// Preloaded into the program by a job-control test: once the program has been continued after
// it stopped itself for Ctrl-Z (its raise of SIGTSTP returns), the first tcsetattr after that
// raises SIGTERM as soon as it returns, so that an ending signal comes at the very moment the
// display's modes come back after fg.
#include <dlfcn.h>
#include <termios.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t continued = 0;

template <typename Function>
Function* real(const char* name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's one way to a function
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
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
  if (continued != 0) {
    continued = 0;
    (void)real<int(int)>("raise")(SIGTERM);
  }
  return result;
}
