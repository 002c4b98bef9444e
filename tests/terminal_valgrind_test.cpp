/*
 * Drives the program through a pseudo-terminal while memcheck watches it, then judges the run
 * twice: by exit status and by memcheck's log. The steps are strictly ordered, since each waits
 * for the screen the previous one leads to.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "exit_status.h"
#include "program_texts.h"
#include "scratch_directory.h"
#include "terminal_session.h"

namespace {

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  // A file that cannot be opened gives an empty string, so the search for the error summary then
  // fails too.
  text << file.rdbuf();
  return text.str();
}

// One whole run under memcheck: prompts, a display that ticks and runs out, the passed screen,
// the next prompts, and the end of input.
TEST(terminal_valgrind, a_whole_run_has_no_memory_errors) {
  const scratch_directory folder;
  const std::string log = folder.file("memcheck.log");
  terminal_session session({
      .command = {VALGRIND_PROGRAM, "--error-exitcode=99", "--leak-check=full",
                  "--errors-for-leak-kinds=definite",
                  std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, "--log-file=" + log,
                  program_under_test()},
      .faketime = "@2030-01-01 23:59:57 x10",
  });
  ASSERT_TRUE(session.answer(salary_prompt, "31557600", std::chrono::seconds{30}))
      << session.screen();
  ASSERT_TRUE(session.answer(retire_prompt, "2030-01-02"));
  ASSERT_TRUE(session.answer(count_from_prompt, "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining: 0 years", std::chrono::seconds{30}))
      << session.screen();
  ASSERT_TRUE(session.wait_for_text(passed_line, std::chrono::seconds{30})) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  // Ctrl-D means end of input only on an empty line, hence the wait for the prompt first.
  session.type("\x04");
  const std::optional<int> status = session.wait_for_exit(std::chrono::seconds{30});
  ASSERT_TRUE(status.has_value()) << session.screen();
  // Memcheck turns the status into 99 when it finds errors, definite leaks included; death by a
  // signal fails here as well.
  EXPECT_TRUE(ended_with_status(status, 0)) << file_text(log);
  EXPECT_NE(file_text(log).find("ERROR SUMMARY: 0 errors"), std::string::npos) << file_text(log);
}

}  // namespace
