// The window's size. The rule here: the main flow alone notes the width, and a handler only
// reads it, a single sig_atomic_t.
#include "window_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <csignal>

namespace {

volatile std::sig_atomic_t width_noted = 0;

}  // namespace

bool read_window_size(winsize& size) {
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
}

bool note_window_size(winsize& size) {
  if (!read_window_size(size)) {
    return false;
  }
  width_noted = size.ws_col;
  return true;
}

void note_window_width() {
  winsize size{};
  (void)note_window_size(size);
}

int noted_width() {
  return static_cast<int>(width_noted);
}

bool fits_curses(long height, long width) {
  return height <= SHRT_MAX && width <= SHRT_MAX;
}
