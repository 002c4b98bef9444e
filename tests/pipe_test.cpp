#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

// Answers from a pipe, as in `printf ... | salary-ticker`: nothing is echoed, so the screen
// shows only what the program writes, and each prompt must be written before its read waits.
TEST(pipes, each_prompt_arrives_before_its_answer_is_read) {
  terminal_session session({.standard_input = input_source::pipe});
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  session.send_input("100\n");
  EXPECT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  session.close_input();
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 0)) << *status;
}

// The refusal does not wait for the line to end: only the dropping of its rest does.
TEST(pipes, a_refusal_arrives_before_the_rest_of_its_line) {
  terminal_session session({.standard_input = input_source::pipe});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
  session.send_input("abc");
  EXPECT_TRUE(session.wait_for_text(invalid_salary_line)) << session.screen();
  session.send_input(" and the rest\n100\n");
  EXPECT_TRUE(session.wait_for_text(salary_prompt + trimmed(retire_prompt))) << session.screen();
}

}  // namespace
