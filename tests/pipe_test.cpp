#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "program_texts.h"
#include "terminal_session.h"

namespace {

// The program with its standard input and output on pipes, as in `program | tee log`, where
// stdout is fully buffered. The destructor kills and reaps it if a test stopped early.
class piped_program {
 public:
  piped_program() {
    int to_program[2];
    int from_program[2];
    if (pipe(to_program) != 0 || pipe(from_program) != 0) {
      throw std::runtime_error("pipe failed");
    }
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
    const int spawned = posix_spawn(&pid_, program_under_test(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(to_program[0]);
    close(from_program[1]);
    input_ = to_program[1];
    output_ = from_program[0];
    if (spawned != 0) {
      throw std::runtime_error("posix_spawn failed");
    }
  }
  ~piped_program() {
    close_input();
    close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  piped_program(const piped_program&) = delete;
  piped_program& operator=(const piped_program&) = delete;

  bool send(const std::string& text) const {
    return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void close_input() {
    if (input_ >= 0) {
      close(input_);
      input_ = -1;
    }
  }
  // Reads until `text` has arrived or the deadline passes; true if it arrived.
  bool wait_for(const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + screen_deadline;
    while (seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 50) > 0) {
        char buffer[512];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) {
          break;
        }
        seen_.append(buffer, static_cast<std::size_t>(count));
      }
    }
    return seen_.find(text) != std::string::npos;
  }
  // The wait status once the program has ended.
  int wait_for_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  const std::string& seen() const {
    return seen_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string seen_;
};

TEST(pipes, each_prompt_arrives_before_its_answer_is_read) {
  piped_program program;
  EXPECT_TRUE(program.wait_for(salary_prompt)) << program.seen();
  ASSERT_TRUE(program.send("100\n"));
  EXPECT_TRUE(program.wait_for(retire_prompt)) << program.seen();
  program.close_input();
  const int status = program.wait_for_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The refusal does not wait for the line to end: only the dropping of its rest does.
TEST(pipes, a_refusal_arrives_before_the_rest_of_its_line) {
  piped_program program;
  ASSERT_TRUE(program.wait_for(salary_prompt)) << program.seen();
  ASSERT_TRUE(program.send("abc"));
  EXPECT_TRUE(program.wait_for(invalid_salary_line)) << program.seen();
  ASSERT_TRUE(program.send(" and the rest\n100\n"));
  EXPECT_TRUE(program.wait_for(std::string(salary_prompt) + retire_prompt)) << program.seen();
}

}  // namespace
