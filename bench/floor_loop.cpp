// The least a once-a-second full repaint can cost: the same four rows as the live display,
// after a clear, in a single write, then a sleep of one second. No curses, no terminal modes.
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main() {
  constexpr double rate_per_second = 85000.0 / 31557600.0;
  const std::time_t start_time = std::time(nullptr);
  const std::time_t count_from_time = start_time - 30000000;
  const std::time_t retire_time = start_time + 900000000;
  for (;;) {
    const std::time_t now = std::time(nullptr);
    const long long left = retire_time - now;
    const long long days = left / 86400;
    char frame[512];
    const int length = std::snprintf(frame, sizeof frame,
                                     "\033[H\033[2JEarnings since program start: $%.2f\r\n"
                                     "Earnings since target date: $%.2f\r\n"
                                     "Time remaining: %lld years, %lld months, %lld days\r\n"
                                     "%lld hours, %lld minutes, %lld seconds",
                                     rate_per_second * std::difftime(now, start_time),
                                     rate_per_second * std::difftime(now, count_from_time),
                                     days / 365, days % 365 / 30, days % 365 % 30, left / 3600 % 24,
                                     left / 60 % 60, left % 60);
    if (write(STDOUT_FILENO, frame, static_cast<std::size_t>(length)) < 0) {
      return 1;
    }
    sleep(1);
  }
}
