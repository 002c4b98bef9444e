#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starting a program on a pseudo-terminal of its own, for the terminal tests and the benchmark.

struct spawned_program {
  pid_t pid;      // -1 when forkpty failed, with errno set
  int master_fd;  // the terminal's side that the caller reads and writes
};

// Starts `command` (searched for in the PATH of `environment`) with exactly `environment`, on
// a new pseudo-terminal of rows by columns that is its controlling terminal. In the child,
// before exec, `in_child` runs first; an exec that fails ends the child with status 127.
spawned_program spawn_on_pseudo_terminal(
    const std::vector<std::string>& command, const std::vector<std::string>& environment, int rows,
    int columns, const std::function<void()>& in_child = [] {});
