#pragma once

#include <sys/wait.h>

#include <optional>

// How the program under test ended, from its wait status.

// Whether the program ended with exit_status, or by signal_number.
inline bool ended_with_status(const std::optional<int>& status, int exit_status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status;
}
inline bool ended_by_signal(const std::optional<int>& status, int signal_number) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
}
