#pragma once

#include <dlfcn.h>

#include <csignal>

// For the libraries that tests preload into the program, to act at one exact moment of it.

// The C library's own function of that name, behind the library's wrapper of it.
template <typename Function>
Function* real(const char* name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's one way to a function
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// sigaction as the program calls it, but that a handler of its own for the signal is kept in
// *program_handler and `wrapper` installed in its place, which is to call it; with no wrapper,
// or for an action that is not a plain handler, sigaction itself.
inline int sigaction_wrapping(int signal_number, const struct sigaction* action,
                              struct sigaction* previous, void (*wrapper)(int),
                              void (**program_handler)(int)) {
  static const auto real_sigaction =
      real<int(int, const struct sigaction*, struct sigaction*)>("sigaction");
  if (wrapper != nullptr && action != nullptr && (action->sa_flags & SA_SIGINFO) == 0 &&
      action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN) {
    struct sigaction wrapping = *action;
    *program_handler = action->sa_handler;
    wrapping.sa_handler = wrapper;
    return real_sigaction(signal_number, &wrapping, previous);
  }
  return real_sigaction(signal_number, action, previous);
}
