#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "program_texts.h"
#include "terminal_session.h"

namespace {

// Reads from fd until `text` has arrived or the deadline passes; returns all that was read.
std::string read_until(int fd, const std::string& text, std::string seen = {}) {
  const auto give_up = std::chrono::steady_clock::now() + screen_deadline;
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) {
      char buffer[512];
      const ssize_t count = read(fd, buffer, sizeof buffer);
      if (count <= 0) {
        break;
      }
      seen.append(buffer, static_cast<std::size_t>(count));
    }
  }
  return seen;
}

// Through pipes, as in `program | tee log`, stdout is fully buffered: each prompt must still
// arrive before the program waits for its answer.
TEST(pipes, each_prompt_arrives_before_its_answer_is_read) {
  int to_program[2];
  int from_program[2];
  ASSERT_EQ(pipe(to_program), 0);
  ASSERT_EQ(pipe(from_program), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_program[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_program[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, to_program[1]);
  posix_spawn_file_actions_addclose(&actions, from_program[0]);
  char program[] = "salary-ticker";
  char* argv[] = {program, nullptr};
  char tz[] = "TZ=UTC";
  char* envp[] = {tz, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program_under_test(), &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(to_program[0]);
  close(from_program[1]);

  std::string seen = read_until(from_program[0], salary_prompt);
  EXPECT_NE(seen.find(salary_prompt), std::string::npos) << seen;
  ASSERT_EQ(write(to_program[1], "100\n", 4), 4);
  seen = read_until(from_program[0], retire_prompt, seen);
  EXPECT_NE(seen.find(retire_prompt), std::string::npos) << seen;
  close(to_program[1]);

  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(from_program[0]);
}

}  // namespace
