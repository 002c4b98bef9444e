// Surroundings that nobody plans for: a terminal whose output is stopped, non-blocking
// descriptors left by a parent, the program as the first process of a PID namespace, an
// endless answer, too little memory for the window, sizes curses cannot hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "program_texts.h"
#include "table_rows.h"
#include "terminal_session.h"
#include "typing.h"

namespace {

using steady = std::chrono::steady_clock;

// The program under sh, which then writes to `report` how the program ended and the status
// flags of the terminal's open file (standard error's, which is standard output's too): the
// program shares that open file with its parent and must leave them as it found them. To a
// file, since on a non-blocking terminal sh's own writes may fail.
std::vector<std::string> under_sh(const std::string& report) {
  return {"sh", "-c", R"("$0"; echo "status $?" > "$1"; grep flags /proc/self/fdinfo/2 >> "$1")",
          program_under_test(), report};
}

// A new file name for under_sh's report.
std::string report_file() {
  static int reports = 0;
  return testing::TempDir() + "salary-ticker-report-" + std::to_string(::getpid()) + "-" +
         std::to_string(++reports);
}

struct sh_report {
  int status;
  long flags;
};

// under_sh's report, once it is written whole.
std::optional<sh_report> read_report(terminal_session& session, const std::string& report) {
  static const std::regex written(R"(status ([0-9]+)\nflags:\s+([0-7]+)\n)");
  std::optional<sh_report> found;
  session.wait_until([&] {
    std::ifstream file(report);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::smatch parts;
    if (!std::regex_match(text, parts, written)) {
      return false;
    }
    found = sh_report{std::stoi(parts[1]), std::stol(parts[2], nullptr, 8)};
    return true;
  });
  (void)std::remove(report.c_str());
  return found;
}

// Where the program stands when Ctrl-S stops its output.
enum class stopped_at {
  display,      // a running display's next frame waits in its write
  last_answer,  // Ctrl-S before the last answer: the display's start waits
  hand_back,    // after a passed display, Ctrl-D: the outcome written back waits
};

struct stopped_output_row {
  const char* name;
  stopped_at when;
  input_source standard_input;
  bool nonblocking_output;  // left so by the parent
  // On the real clock, which the handler's one second is measured on: the sped-up clock of
  // the other rows makes that second a tenth of one.
  bool real_clock = false;
};

class output_stopped : public testing::TestWithParam<stopped_output_row> {};

// The real clock, or libfaketime's: sped up where a display runs, frozen elsewhere.
std::string clock_for(const stopped_output_row& r) {
  if (r.real_clock) {
    return "";
  }
  return r.when == stopped_at::display ? fast_clock : frozen_clock;
}

// Ctrl-S stops the terminal's output, and whatever the program writes next waits: it neither
// spins nor keeps a signal from ending it, and the signal's handler, whose writes cannot go
// out, gives up on them within a second.
TEST_P(output_stopped, a_signal_still_ends_it_within_2_seconds) {
  const stopped_output_row& r = GetParam();
  const std::string report = report_file();
  terminal_session session({.command = under_sh(report),
                            .faketime = clock_for(r),
                            .standard_input = r.standard_input,
                            .nonblocking_output = r.nonblocking_output,
                            .program_is_child = true});
  if (r.standard_input == input_source::pipe) {
    session.send_input("31557600\n2040-01-01\n2030-01-01\n");
  } else if (r.when == stopped_at::last_answer) {
    ASSERT_TRUE(session.answer(salary_prompt, "31557600") &&
                session.answer(retire_prompt, "2040-01-01") &&
                session.wait_for_prompt(count_from_prompt) && session.wait_for_read());
    session.type(
        "\x13"
        "2030-01-01\r");
  } else {
    const char* retire = r.when == stopped_at::hand_back ? "2030-01-01" : "2040-01-01";
    ASSERT_TRUE(type_answers(session, "31557600", retire, "2030-01-01"));
  }
  if (r.when == stopped_at::display) {
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
    session.type("\x13");
  } else if (r.when == stopped_at::hand_back) {
    ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
    session.type("\x13\x04");
  }
  // Blocked, not spinning on a write that the terminal refuses.
  ASSERT_TRUE(session.wait_for_blocked_write()) << "not waiting for the terminal";
  const pid_t program = session.program();
  const steady::time_point sent = steady::now();
  session.send_signal(SIGTERM);
  ASSERT_TRUE(session.wait_until([&] { return process_ended(program); }, std::chrono::seconds{3}))
      << "still running 3 s after SIGTERM";
  EXPECT_LT(steady::now() - sent, std::chrono::seconds{2});
  if (r.real_clock) {
    // The handler gave the stopped terminal its second, and no more.
    EXPECT_GT(steady::now() - sent, std::chrono::milliseconds{900});
  }
  session.type("\x11");
  const std::optional<sh_report> ended = read_report(session, report);
  ASSERT_TRUE(ended.has_value()) << session.screen();
  EXPECT_EQ(ended->status, 143);
  EXPECT_EQ((ended->flags & O_NONBLOCK) != 0, r.nonblocking_output) << std::oct << ended->flags;
}

INSTANTIATE_TEST_SUITE_P(
    terminal_surroundings, output_stopped,
    testing::Values(stopped_output_row{"answers_typed", stopped_at::display, input_source::terminal,
                                       false},
                    stopped_output_row{"a_nonblocking_terminal_and_answers_from_a_pipe",
                                       stopped_at::display, input_source::pipe, true},
                    stopped_output_row{"before_the_last_answer", stopped_at::last_answer,
                                       input_source::terminal, false},
                    stopped_output_row{"during_the_outcome_written_back_at_the_end",
                                       stopped_at::hand_back, input_source::terminal, false},
                    stopped_output_row{"on_the_real_clock", stopped_at::display,
                                       input_source::terminal, false, true}),
    row_name);

// The ending handler holds every signal while it runs: a second one, here SIGHUP while the
// handler waits for a stopped terminal, neither interrupts it nor decides the status.
TEST(terminal_surroundings, a_second_signal_waits_for_the_first_to_end_it) {
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  session.type("\x13");
  ASSERT_TRUE(session.wait_for_blocked_write()) << "not waiting for the terminal";
  session.send_signal(SIGTERM);
  // The handler's write has found the terminal not ready and waits for it.
  ASSERT_TRUE(session.wait_for_system_call(SYS_poll)) << "the handler is not waiting";
  session.send_signal(SIGHUP);
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_by_signal(status, SIGTERM)) << *status;
}

// A parent that leaves standard input non-blocking: the first question waits for its answer
// all the same, whether the input is the terminal or a pipe whose answers come later.
TEST(terminal_surroundings, a_nonblocking_terminal_is_waited_for_and_left_as_it_was) {
  const std::string report = report_file();
  terminal_session session({.command = under_sh(report),
                            .faketime = frozen_clock,
                            .nonblocking_input = true,
                            .program_is_child = true});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  session.type("\x04");
  const std::optional<sh_report> ended = read_report(session, report);
  ASSERT_TRUE(ended.has_value()) << session.screen();
  EXPECT_EQ(ended->status, 0);
  EXPECT_NE(ended->flags & O_NONBLOCK, 0) << std::oct << ended->flags;
}

TEST(terminal_surroundings, a_nonblocking_pipe_is_waited_for) {
  terminal_session session(
      {.faketime = frozen_clock, .standard_input = input_source::pipe, .nonblocking_input = true});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  session.send_input("31557600\n2040-01-01\n2030-01-01\n");
  EXPECT_TRUE(session.wait_for_text("Earnings since target date: $86400.00")) << session.screen();
}

struct first_process_row {
  const char* name;
  bool during_display;  // else at the first question
};

class first_process_of_a_namespace : public testing::TestWithParam<first_process_row> {};

// As under `docker run -it` or `unshare -p -f`: the kernel spares PID 1 a signal's default
// action, so the raised signal does not end it; it ends with 128 + n all the same.
TEST_P(first_process_of_a_namespace, ctrl_c_ends_it_with_130) {
  if (std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this machine does not let the tests make a PID namespace";
  }
  terminal_session session(
      {.command = {"unshare", "-p", "-f", "--mount-proc", program_under_test()},
       .faketime = frozen_clock,
       .program_is_child = true});
  if (GetParam().during_display) {
    ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
    ASSERT_TRUE(session.wait_for_text("Time remaining:")) << session.screen();
  } else {
    ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  }
  session.type("\x03");
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running:\n" << session.screen();
  EXPECT_TRUE(ended_with_status(status, 130)) << *status;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(terminal_surroundings, first_process_of_a_namespace,
                         testing::Values(first_process_row{"during_the_display", true},
                                         first_process_row{"at_a_question", false}),
                         row_name);

// "%lf" keeps every digit it reads: an answer longer than any salary is refused in bounded
// memory, its line dropped.
TEST(terminal_surroundings, a_salary_of_200_million_digits_is_refused_in_a_few_mib) {
  terminal_session session({.faketime = frozen_clock, .standard_input = input_source::pipe});
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read());
  const std::string digits(std::size_t{1} << 20, '1');
  for (int mebibyte = 0; mebibyte < 200; ++mebibyte) {
    session.send_input(digits);
  }
  session.send_input("\n31557600\n2040-01-01\n2030-01-01\n");
  // The refusal is on the screen only until the display that the next answers start covers
  // it, which a busy machine may let happen before the screen is looked at.
  ASSERT_TRUE(
      session.wait_for_text("Earnings since target date: $86400.00", std::chrono::seconds{60}))
      << session.screen();
  EXPECT_NE(session.output().find(invalid_salary_line), std::string::npos) << session.output();
  const long peak_kib = session.peak_resident_kib();
  RecordProperty("peak_resident_kib", std::to_string(peak_kib));
  EXPECT_LT(peak_kib, 16 * 1024);
}

// Where curses cannot set up its screen (here too little memory for a window of 700 by 700),
// the program says so in a line of its own and leaves the terminal as it was.
TEST(terminal_surroundings, too_little_memory_for_the_window_ends_with_its_own_line) {
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  terminal_session session({.rows = 700,
                            .columns = 700,
                            .faketime = frozen_clock,
                            .standard_error_apart = true,
                            .address_space_bytes = 32L << 20});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  const std::optional<int> status = session.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << session.screen();
  EXPECT_TRUE(ended_with_status(status, 1)) << *status;
  const std::string message = session.standard_error();
  EXPECT_TRUE(message.starts_with("salary-ticker: cannot start the display: ")) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_TRUE(same_modes(session.modes(), session.modes_at_start()));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.output().find("\033[?1049h"), std::string::npos) << session.screen();
}

// curses keeps sizes in shorts: the display goes on at the last size it could hold.
TEST(terminal_surroundings, a_window_taller_than_curses_can_hold_keeps_the_last_size) {
  terminal_session session({.faketime = fast_clock});
  ASSERT_TRUE(type_answers(session, "31557600", "2040-01-01", "2030-01-01"));
  ASSERT_TRUE(wait_for_totals(session)) << session.screen();
  session.resize(40000, 80);
  const std::size_t bytes_before = session.bytes_read();
  EXPECT_TRUE(session.wait_until([&] { return session.bytes_read() > bytes_before + 500; }));
  EXPECT_FALSE(session.wait_for_exit(std::chrono::milliseconds{0}).has_value());
  session.resize(24, 80);
  const std::optional<totals> before = wait_for_totals(session);
  ASSERT_TRUE(before.has_value()) << session.screen();
  EXPECT_TRUE(session.wait_until([&] {
    const std::optional<totals> now = frame_totals(session);
    return now && now->since_start > before->since_start;
  })) << session.screen();
}

// A description whose cursor takes a second to show again: a key typed in that second, while
// the terminal is still in the display's modes, is discarded with the display's keys once line
// mode is back, not read as a literal byte.
TEST(terminal_surroundings, keys_typed_while_line_mode_comes_back_are_discarded) {
  terminal_session session(
      {.term = "test-slow-cursor", .faketime = frozen_clock, .environment = {test_terminfo()}});
  ASSERT_TRUE(type_answers(session, "31557600", "2030-01-01", "2030-01-01"));
  ASSERT_TRUE(session.wait_for_text(passed_line)) << session.screen();
  session.type("\x04");
  ASSERT_TRUE(session.wait_for_prompt(salary_prompt) && session.wait_for_read())
      << session.screen();
  ASSERT_TRUE(session.answer(salary_prompt, "31557600"));
  EXPECT_TRUE(session.wait_for_prompt(retire_prompt)) << session.screen();
  EXPECT_EQ(session.screen().find(invalid_salary_line), std::string::npos) << session.screen();
}

}  // namespace
