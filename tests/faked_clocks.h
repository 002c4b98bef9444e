#pragma once

// The clocks that libfaketime gives the program in the terminal tests.

// libfaketime's clocks for the program: frozen at 2030-01-02 00:00:00 UTC, so that nothing a
// test reads depends on when it runs, or starting there ten times as fast.
inline constexpr const char* frozen_clock = "2030-01-02 00:00:00";
inline constexpr const char* fast_clock = "@2030-01-02 00:00:00 x10";
