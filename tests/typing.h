#pragma once

#include <sys/wait.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "program_texts.h"
#include "terminal_session.h"

// libfaketime's clocks for the program: frozen at 2030-01-02 00:00:00 UTC, so that nothing a
// test reads depends on when it runs, or starting there ten times as fast.
inline constexpr const char* frozen_clock = "2030-01-02 00:00:00";
inline constexpr const char* fast_clock = "@2030-01-02 00:00:00 x10";

// Whether the program ended with exit_status, or by signal_number.
inline bool ended_with_status(const std::optional<int>& status, int exit_status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status;
}
inline bool ended_by_signal(const std::optional<int>& status, int signal_number) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
}

// A prompt as a screen row shows it: without its trailing space.
inline std::string trimmed(const char* prompt) {
  std::string text(prompt);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Types the three answers of one cycle, each once its prompt is waiting.
inline bool type_answers(terminal_session& session, const std::string& salary,
                         const std::string& retire, const std::string& count_from) {
  return session.answer(salary_prompt, salary) && session.answer(retire_prompt, retire) &&
         session.answer(count_from_prompt, count_from);
}

struct totals {
  double since_start;
  double since_count_from;
};

// Both totals, once both rows of a frame are on the screen whole: the emulator may have read
// only part of a frame's write so far.
inline std::optional<totals> frame_totals(const terminal_session& session) {
  static const std::regex start_row(R"(Earnings since program start: \$(-?[0-9]+\.[0-9]{2}))");
  static const std::regex count_from_row(R"(Earnings since target date: \$(-?[0-9]+\.[0-9]{2}))");
  std::smatch start;
  std::smatch count_from;
  const std::string row_0 = session.row(0);
  const std::string row_1 = session.row(1);
  if (!std::regex_match(row_0, start, start_row) ||
      !std::regex_match(row_1, count_from, count_from_row)) {
    return std::nullopt;
  }
  return totals{std::stod(start[1]), std::stod(count_from[1])};
}

// Waits until a whole frame's totals are on the screen and `wanted` holds for them (any frame
// when none is given), and gives them; nothing at the deadline.
inline std::optional<totals> wait_for_totals(
    terminal_session& session,
    const std::function<bool(const totals&)>& wanted = [](const totals&) { return true; }) {
  std::optional<totals> seen;
  const bool found =
      session.wait_until([&] { return (seen = frame_totals(session)) && wanted(*seen); });
  return found ? seen : std::nullopt;
}

// How many frames `output` holds, counted by their first row's words: a frame is whole once
// its write has been read.
inline std::size_t frames_in(std::string_view output) {
  constexpr std::string_view first_row = "Earnings since program start: $";
  std::size_t frames = 0;
  for (std::size_t at = output.find(first_row); at != std::string_view::npos;
       at = output.find(first_row, at + 1)) {
    ++frames;
  }
  return frames;
}

// xterm's switches to a screen of the program's own and back.
inline constexpr const char* alternate_screen_on = "\033[?1049h";
inline constexpr const char* alternate_screen_off = "\033[?1049l";

// Whether the terminal shows the shell's own screen, which the program's output last left.
inline bool on_shell_screen(const terminal_session& session) {
  const std::size_t on = session.output().rfind(alternate_screen_on);
  return on == std::string::npos || session.output().rfind(alternate_screen_off) > on;
}

// Whether the terminal is as the program found it: the modes `found` (those before the program
// started, unless given), a visible cursor and the shell's own screen; if not, what differs.
inline testing::AssertionResult given_back_as_found(const terminal_session& session,
                                                    const termios& found) {
  testing::AssertionResult same = same_modes(session.modes(), found);
  if (!same) {
    return same;
  }
  if (!session.cursor_visible()) {
    return testing::AssertionFailure() << "the cursor is hidden";
  }
  if (!on_shell_screen(session)) {
    return testing::AssertionFailure() << "the program's own screen is still shown:\n"
                                       << session.screen();
  }
  return testing::AssertionSuccess();
}
inline testing::AssertionResult given_back_as_found(const terminal_session& session) {
  return given_back_as_found(session, session.modes_at_start());
}

// The rows that lines take in a window `width` columns wide, each wrapped at the margin as
// curses wraps what it is given, blanks at a row's end left out as row() leaves them. No line
// may be a whole number of rows long, which curses follows with a blank row.
inline std::vector<std::string> wrapped(const std::vector<std::string>& lines, std::size_t width) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    for (std::size_t at = 0; at < line.size(); at += width) {
      std::string row = line.substr(at, width);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
  }
  return rows;
}
