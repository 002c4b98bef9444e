// Preloaded into the program by an ending test: once an ending signal's handler (SIGINT's or
// SIGTERM's) has begun, the first write that follows its first change of the terminal's modes
// stops the program (SIGSTOP) as soon as it returns. The bytes that leave the program's screen
// then wait in the terminal, unread, while the test types a key there.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "preloaded.h"

namespace {

volatile std::sig_atomic_t ending = 0;
volatile std::sig_atomic_t modes_changed = 0;
volatile std::sig_atomic_t stopped_once = 0;

// The program's own ending handler, which noted_end follows.
void (*program_on_end)(int) = nullptr;

void noted_end(int signal_number) {
  ending = 1;
  program_on_end(signal_number);
}

}  // namespace

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int descriptor, int when, const termios* modes) {
  static const auto real_tcsetattr = real<int(int, int, const termios*)>("tcsetattr");
  const int result = real_tcsetattr(descriptor, when, modes);
  if (ending != 0) {
    modes_changed = 1;
  }
  return result;
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto real_write = real<ssize_t(int, const void*, size_t)>("write");
  const ssize_t result = real_write(descriptor, bytes, count);
  if (modes_changed != 0 && stopped_once == 0) {
    stopped_once = 1;
    (void)std::raise(SIGSTOP);
  }
  return result;
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int sigaction(int signal_number, const struct sigaction* action,
                         struct sigaction* previous) {
  const bool ending_signal = signal_number == SIGINT || signal_number == SIGTERM;
  return sigaction_wrapping(signal_number, action, previous, ending_signal ? noted_end : nullptr,
                            &program_on_end);
}
