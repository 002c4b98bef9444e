/*
 * Runs a command on a new pseudo-terminal: the argument and environment vectors are prepared
 * first, then forkpty splits the process, the child runs the hook and execs, and the parent
 * returns with the child's pid and the master side.
 */
#include "pseudo_terminal.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// exec's argument vectors, which point into `strings`.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  // exec finds the end of each vector by this null pointer.
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

spawned_program spawn_on_pseudo_terminal(const std::vector<std::string>& command,
                                         const std::vector<std::string>& environment, int rows,
                                         int columns, const std::function<void()>& in_child) {
  // Built before the fork, so that the child allocates nothing before exec.
  std::vector<std::string> arguments = command;
  std::vector<std::string> variables = environment;
  std::vector<char*> argv = c_strings(arguments);
  std::vector<char*> envp = c_strings(variables);
  winsize size{};
  // Passed to forkpty, so the terminal already has its size when the program first asks.
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  spawned_program started{-1, -1};
  started.pid = forkpty(&started.master_fd, nullptr, nullptr, &size);
  if (started.pid == 0) {
    in_child();
    execvpe(argv[0], argv.data(), envp.data());
    // _Exit skips the exit handlers and stdio buffers inherited from the parent, whose pending
    // output would otherwise be written twice.
    std::_Exit(127);
  }
  return started;
}
