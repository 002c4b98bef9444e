/*
 * Checks package trees that must exist before the tests run, under the folder the build passes as
 * `PACKAGE_TREES`: first the installed files and their modes, then the package's control text, and
 * last the unpacked program, run in a terminal session up to its first question.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_texts.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

const std::string trees = PACKAGE_TREES;

bool is_executable_file(const std::string& path) {
  struct stat info {};
  // The execute bit for others is tested, so a program only its owner can run fails, as does a
  // missing path or a folder.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH);
}

bool is_readable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IROTH);
}

TEST(package, cmake_install_puts_the_program_and_its_manual_page_in_place) {
  EXPECT_TRUE(is_executable_file(trees + "/install/bin/salary-ticker"));
  EXPECT_TRUE(is_readable_file(trees + "/install/share/man/man1/salary-ticker.1"));
}

TEST(package, the_deb_installs_under_usr_and_depends_on_the_wide_ncurses) {
  EXPECT_TRUE(is_executable_file(trees + "/deb/usr/bin/salary-ticker"));
  EXPECT_TRUE(is_readable_file(trees + "/deb/usr/share/man/man1/salary-ticker.1"));
  std::ifstream control(trees + "/control");
  std::stringstream fields;
  fields << control.rdbuf();
  // The newline ends the name, so a longer one such as `salary-ticker-doc` does not match; a
  // missing control file leaves the text empty and fails too.
  EXPECT_NE(fields.str().find("Package: salary-ticker\n"), std::string::npos) << fields.str();
  EXPECT_NE(fields.str().find("libncursesw6"), std::string::npos) << fields.str();
}

TEST(package, the_unpacked_program_greets_and_asks_for_the_salary) {
  terminal_session session({.command = {trees + "/deb/usr/bin/salary-ticker"}});
  EXPECT_TRUE(session.wait_for_screen({greeting_line_1, greeting_line_2, trimmed(salary_prompt)}))
      << session.screen();
  EXPECT_TRUE(session.wait_for_prompt(salary_prompt)) << session.screen();
}

}  // namespace
