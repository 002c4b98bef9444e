// Preloaded into the program by a test, to act at one exact call of it. The environment says
// which:
// - AT_CALL: the function, "tcsetattr", "tcflush", "read" (of standard input) or "write" (to
//   standard output); or "tcsetattr-to-line-mode", a tcsetattr of the program's own (not
//   curses') whose modes are canonical (ICANON);
// - AT_CALL_NUMBER: which of its calls, from 1, counted once an ending signal's handler
//   (SIGINT's, SIGTERM's or SIGHUP's) has begun, or from the start where AT_CALL_FROM is
//   "start";
// - AT_CALL_DOES: "stop-before" or "stop-after" stops the program (SIGSTOP) just before the
//   call or as soon as it returns, so that the test acts meanwhile; "eintr" and "eagain" make
//   the call fail with EINTR, as an interrupted call does, or EAGAIN, as a non-blocking one
//   with nothing to do does, without making it.
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "preloaded.h"

namespace {

// Read once, before the program runs: a signal handler may call the wrappers.
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}
const char* const chosen_call = setting("AT_CALL");
const long chosen_number = std::atol(setting("AT_CALL_NUMBER"));
const char* const chosen_action = setting("AT_CALL_DOES");
const bool counted_from_start = std::strcmp(setting("AT_CALL_FROM"), "start") == 0;

volatile std::sig_atomic_t ending = 0;
volatile std::sig_atomic_t calls_counted = 0;

// The program's own ending handler, which noted_end follows.
void (*program_on_end)(int) = nullptr;

void noted_end(int signal_number) {
  ending = 1;
  program_on_end(signal_number);
}

enum class action { none, stop_before, stop_after, interrupt, try_again };

// What to do at this call of `call`, which it counts.
action at_call(const char* call) {
  if ((ending == 0 && !counted_from_start) || std::strcmp(call, chosen_call) != 0) {
    return action::none;
  }
  calls_counted = calls_counted + 1;
  if (calls_counted != chosen_number) {
    return action::none;
  }
  if (std::strcmp(chosen_action, "stop-before") == 0) {
    return action::stop_before;
  }
  if (std::strcmp(chosen_action, "stop-after") == 0) {
    return action::stop_after;
  }
  if (std::strcmp(chosen_action, "eintr") == 0) {
    return action::interrupt;
  }
  return std::strcmp(chosen_action, "eagain") == 0 ? action::try_again : action::none;
}

// Makes the call as at_call says: result is the real call.
template <typename Call>
auto acting(const char* call, Call real_call) -> decltype(real_call()) {
  const action chosen = at_call(call);
  if (chosen == action::interrupt || chosen == action::try_again) {
    errno = chosen == action::interrupt ? EINTR : EAGAIN;
    return -1;
  }
  if (chosen == action::stop_before) {
    (void)std::raise(SIGSTOP);
  }
  const auto result = real_call();
  if (chosen == action::stop_after) {
    const int saved_errno = errno;
    (void)std::raise(SIGSTOP);
    errno = saved_errno;
  }
  return result;
}

// Whether the code at `address` is curses' (libncursesw, libtinfo), whose own changes of modes
// (endwin's, say) are not counted.
bool called_by_curses(void* address) {
  Dl_info found{};
  return dladdr(address, &found) != 0 && found.dli_fname != nullptr &&
         (std::strstr(found.dli_fname, "libncurses") != nullptr ||
          std::strstr(found.dli_fname, "libtinfo") != nullptr);
}

}  // namespace

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcsetattr(int descriptor, int when, const termios* modes) {
  static const auto real_tcsetattr = real<int(int, int, const termios*)>("tcsetattr");
  const auto call = [&] { return real_tcsetattr(descriptor, when, modes); };
  if ((modes->c_lflag & ICANON) != 0 && std::strcmp(chosen_call, "tcsetattr-to-line-mode") == 0 &&
      !called_by_curses(__builtin_return_address(0))) {
    return acting("tcsetattr-to-line-mode", call);
  }
  return acting("tcsetattr", call);
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int tcflush(int descriptor, int queue) {
  static const auto real_tcflush = real<int(int, int)>("tcflush");
  return acting("tcflush", [&] { return real_tcflush(descriptor, queue); });
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  static const auto real_write = real<ssize_t(int, const void*, size_t)>("write");
  if (descriptor != STDOUT_FILENO) {
    return real_write(descriptor, bytes, count);
  }
  return acting("write", [&] { return real_write(descriptor, bytes, count); });
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int descriptor, void* bytes, size_t count) {
  static const auto real_read = real<ssize_t(int, void*, size_t)>("read");
  if (descriptor != STDIN_FILENO) {
    return real_read(descriptor, bytes, count);
  }
  return acting("read", [&] { return real_read(descriptor, bytes, count); });
}

// The C library's own names for the parameters are reserved.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int sigaction(int signal_number, const struct sigaction* action,
                         struct sigaction* previous) {
  const bool ending_signal =
      signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
  return sigaction_wrapping(signal_number, action, previous, ending_signal ? noted_end : nullptr,
                            &program_on_end);
}
