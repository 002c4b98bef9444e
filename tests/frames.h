#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_session.h"

// The display's frames as the screen shows them: their totals, how many were written, and the
// rows a line takes when the window wraps it.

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
