#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "terminal_session.h"

// Whether the terminal is given back as the program found it.

// xterm's switches to a screen of the program's own and back.
inline constexpr const char* alternate_screen_on = "\033[?1049h";
inline constexpr const char* alternate_screen_off = "\033[?1049l";

// Whether no screen of the program's own is in force: the program's last switch to one, if it
// wrote any, was followed by the switch back. On a terminal with one screen (vt100), which the
// program never switches, it holds throughout: what the program leaves there is checked by the
// rows it leaves.
inline bool own_screen_left(const terminal_session& session) {
  const std::size_t on = session.output().rfind(alternate_screen_on);
  return on == std::string::npos || session.output().rfind(alternate_screen_off) > on;
}

// Whether the terminal is as the program found it: the modes `found` (those before the program
// started, unless given), a visible cursor and no screen of the program's own in force; if not,
// what differs.
inline testing::AssertionResult given_back_as_found(const terminal_session& session,
                                                    const termios& found) {
  testing::AssertionResult same = same_modes(session.modes(), found);
  if (!same) {
    return same;
  }
  if (!session.cursor_visible()) {
    return testing::AssertionFailure() << "the cursor is hidden";
  }
  if (!own_screen_left(session)) {
    return testing::AssertionFailure() << "the program's own screen is still shown:\n"
                                       << session.screen();
  }
  return testing::AssertionSuccess();
}
inline testing::AssertionResult given_back_as_found(const terminal_session& session) {
  return given_back_as_found(session, session.modes_at_start());
}
