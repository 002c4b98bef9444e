// What the display's curses calls draw, and nothing else: a clear screen and the four rows of a
// frame, printed as the display prints them, then a wait until the test ends it. The terminal
// tests compare the program's frame in small windows with this one's.
#include <curses.h>

#include <csignal>

int main() {
  initscr();
  wclear(stdscr);
  printw("Earnings since program start: $%.2lf\n", 0.0);
  printw("Earnings since target date: $%.2lf\n", 86400.0);
  printw("Time remaining: %d years, %d months, %d days\n%d hours, %d minutes, %d seconds", 10, 0, 1,
         0, 0, 0);
  wrefresh(stdscr);
  sigset_t none;
  sigemptyset(&none);
  for (;;) {
    sigsuspend(&none);
  }
}
