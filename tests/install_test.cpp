/*
 * Checks an installed copy of the program from outside: first that its files exist with suitable
 * modes, then that the installed binary starts in a terminal session and gets as far as its first
 * prompt.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "answering.h"
#include "program_texts.h"
#include "terminal_session.h"

namespace {

const std::string tree = INSTALL_TREE;

bool is_executable_file(const std::string& path) {
  struct stat info = {};
  // S_IXOTH asks about users other than the owner and group, so mode 0750 fails here even when the
  // test's own user could run the file.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH);
}

bool is_readable_file(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IROTH);
}

TEST(install, puts_the_program_and_its_manual_page_in_place) {
  EXPECT_TRUE(is_executable_file(tree + "/bin/salary-ticker"));
  EXPECT_TRUE(is_readable_file(tree + "/share/man/man1/salary-ticker.1"));
}

TEST(install, the_installed_program_greets_and_asks_for_the_salary) {
  terminal_session session({.command = {tree + "/bin/salary-ticker"}});
  // The prompt is trimmed because screen rows are read without the blanks at their end.
  EXPECT_TRUE(session.wait_for_screen({greeting_line_1, greeting_line_2, trimmed(salary_prompt)}))
      << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
}

}  // namespace
