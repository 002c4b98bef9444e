// Runs salary-ticker side by side with what a user might run instead, each on a pseudo-terminal
// of its own, and reports what one displayed second costs each of them.
//
// Every contender runs in three copies, each twice at once: a short run and a long one. Each run is
// killed half a second after its last displayed second, counted from its first frame, and reaped
// with wait4, whose rusage counts the process and the children it has reaped. The long run's
// figures less the short run's are those of a whole number of displayed seconds in the steady
// state: start-up and, for salary-ticker, the prompts cancel out.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pseudo_terminal.h"

namespace {

using steady = std::chrono::steady_clock;

// What a contender stands for in the comparisons.
enum class role { ticker, clock, watch, floor, wide_ticker };

struct contender {
  role part;
  std::string name;
  std::vector<std::string> command;
  int rows;
  int columns;
  bool types_answers;  // salary-ticker: answer its three prompts
};

struct run {
  const contender* who;
  double seconds;  // how long it runs before it is killed
  pid_t pid = -1;
  int master_fd = -1;
  std::string output = {};  // kept only until the first frame, to find prompts
  std::size_t bytes = 0;
  int answers_typed = 0;
  steady::time_point last_enter{};
  std::optional<steady::time_point> first_frame_at = {};
  std::optional<double> first_frame_ms = {};
  bool reaped = false;
  rusage usage{};
  // The frames seen, each a burst of output after a silence, from the first frame on.
  std::size_t frames = 0;
  steady::time_point last_output{};
  // Under callgrind: stopped with SIGTERM, so that it writes its counts to this file.
  std::string callgrind_file = {};
};

struct figures {
  double user_us_per_s;
  double system_us_per_s;
  double wakeups_per_s;
  double bytes_per_s;
  long peak_rss_kib;
  std::optional<double> first_frame_ms = {};
};

double microseconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

void start(run& r) {
  std::vector<std::string> command = r.who->command;
  if (!r.callgrind_file.empty()) {
    command.insert(command.begin(), {"valgrind", "--tool=callgrind", "--quiet",
                                     "--callgrind-out-file=" + r.callgrind_file});
  }
  const spawned_program started = spawn_on_pseudo_terminal(
      command, {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp", "TERM=xterm-256color", "TZ=UTC"},
      r.who->rows, r.who->columns);
  if (started.pid < 0) {
    std::perror("forkpty");
    std::exit(2);
  }
  r.pid = started.pid;
  r.master_fd = started.master_fd;
  fcntl(r.master_fd, F_SETFL, O_NONBLOCK);
}

void type(const run& r, std::string_view keys) {
  if (write(r.master_fd, keys.data(), keys.size()) < 0) {
    std::perror("write");
  }
}

// A tick's output comes in one burst; this much silence separates two.
constexpr std::chrono::milliseconds frame_gap{300};

void count_frame(run& r) {
  const steady::time_point now = steady::now();
  if (r.frames == 0 || now - r.last_output >= frame_gap) {
    ++r.frames;
  }
  r.last_output = now;
}

// Answers each prompt once it has appeared, and times the first frame after the last Enter.
void follow_prompts(run& r) {
  static const std::array<std::pair<std::string_view, std::string_view>, 3> answers = {{
      {"Enter your annual salary: $", "85000\r"},
      {"Enter the date you want to retire (YYYY-MM-DD): ", "2055-06-30\r"},
      {"Enter a date you want to count from (YYYY-MM-DD): ", "2026-01-01\r"},
  }};
  if (r.answers_typed < 3) {
    const auto& [prompt, answer] = answers[static_cast<std::size_t>(r.answers_typed)];
    if (r.output.find(prompt) != std::string::npos) {
      r.last_enter = steady::now();
      type(r, answer);
      ++r.answers_typed;
    }
  } else if (const std::size_t row = r.output.find("Earnings since program start");
             row != std::string::npos) {
    r.first_frame_at = steady::now();
    r.first_frame_ms =
        std::chrono::duration<double, std::milli>(*r.first_frame_at - r.last_enter).count();
    // The frame's bytes count from its clear on; the screen's set-up before it does not.
    const std::size_t clear = r.output.rfind("\033[H\033[2J", row);
    r.bytes = r.output.size() - (clear == std::string::npos ? row : clear);
    r.output.clear();
    r.output.shrink_to_fit();
    count_frame(r);
  }
}

void read_output(run& r) {
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t count = read(r.master_fd, buffer.data(), buffer.size());
    if (count <= 0) {
      return;
    }
    if (r.first_frame_at || !r.who->types_answers) {
      count_frame(r);
    }
    // Only what is drawn from the first frame on counts.
    if (r.first_frame_at) {
      r.bytes += static_cast<std::size_t>(count);
    } else if (!r.who->types_answers) {
      r.first_frame_at = steady::now();
      r.bytes = static_cast<std::size_t>(count);
    } else {
      r.output.append(buffer.data(), static_cast<std::size_t>(count));
      follow_prompts(r);
    }
  }
}

void stop(run& r) {
  read_output(r);
  kill(r.pid, r.callgrind_file.empty() ? SIGKILL : SIGTERM);
  int status = 0;
  wait4(r.pid, &status, 0, &r.usage);
  r.reaped = true;
  close(r.master_fd);
}

constexpr std::chrono::seconds first_frame_deadline{10};

// Each contender runs in this many copies at once, each a short and a long run.
constexpr int copies = 3;

void run_all(std::vector<run>& runs) {
  for (run& r : runs) {
    start(r);
  }
  const steady::time_point started = steady::now();
  for (;;) {
    std::vector<pollfd> waiting;
    for (const run& r : runs) {
      if (!r.reaped) {
        waiting.push_back({r.master_fd, POLLIN, 0});
      }
    }
    if (waiting.empty()) {
      return;
    }
    poll(waiting.data(), waiting.size(), 5);
    const steady::time_point now = steady::now();
    for (run& r : runs) {
      if (r.reaped) {
        continue;
      }
      read_output(r);
      const steady::time_point last_second_over =
          r.first_frame_at.value_or(started + first_frame_deadline) +
          std::chrono::duration_cast<steady::duration>(
              std::chrono::duration<double>(r.seconds - 0.5));
      if (now >= last_second_over) {
        stop(r);
      }
    }
  }
}

// The kernel measures a process's run time exactly but splits it into user and system time
// from timer-tick samples, which a few microseconds a second rarely meet; so the exact
// difference is split in the long run's proportion, never by subtracting two samples.
figures steady_state(const run& brief, const run& full) {
  const double seconds = full.seconds - brief.seconds;
  const double full_user = microseconds(full.usage.ru_utime);
  const double full_system = microseconds(full.usage.ru_stime);
  const double brief_total =
      microseconds(brief.usage.ru_utime) + microseconds(brief.usage.ru_stime);
  const double total = (full_user + full_system - brief_total) / seconds;
  const double user_share = full_user + full_system > 0 ? full_user / (full_user + full_system) : 0;
  return figures{
      total * user_share,
      total * (1 - user_share),
      static_cast<double>(full.usage.ru_nvcsw - brief.usage.ru_nvcsw) / seconds,
      static_cast<double>(full.bytes - brief.bytes) / seconds,
      full.usage.ru_maxrss,
      full.first_frame_ms,
  };
}

double cpu(const figures& f) {
  return f.user_us_per_s + f.system_us_per_s;
}

// The copy whose CPU time is the median, so that one copy that the machine disturbed does not
// decide the figures.
figures median(std::vector<figures> runs) {
  std::ranges::sort(runs, [](const figures& a, const figures& b) { return cpu(a) < cpu(b); });
  return runs[runs.size() / 2];
}

// A contender with the steady-state figures of its median copy.
struct result {
  const contender* who;
  figures steady;
};

// Starts every copy of every contender at once, each as a short and a long run, and gives
// each contender the figures of its median copy; nothing when a run drew nothing.
std::optional<std::vector<result>> measure(const std::vector<contender>& contenders,
                                           double brief_seconds, double seconds) {
  std::vector<run> runs;
  for (const contender& c : contenders) {
    for (int copy = 0; copy < copies; ++copy) {
      runs.push_back(run{.who = &c, .seconds = brief_seconds});
      runs.push_back(run{.who = &c, .seconds = seconds});
    }
  }
  run_all(runs);
  for (const run& r : runs) {
    if (!r.first_frame_at) {
      std::fprintf(stderr, "%s drew nothing within %lld s\n", r.who->name.c_str(),
                   static_cast<long long>(first_frame_deadline.count()));
      return std::nullopt;
    }
  }
  std::vector<result> results;
  for (const contender& c : contenders) {
    std::vector<figures> per_copy;
    const run* brief = nullptr;
    for (const run& r : runs) {
      if (r.who != &c) {
        continue;
      }
      if (brief == nullptr) {
        brief = &r;
      } else {
        per_copy.push_back(steady_state(*brief, r));
        brief = nullptr;
      }
    }
    results.push_back({&c, median(per_copy)});
  }
  return results;
}

// The instructions a contender runs in user space, counted by callgrind, in its steady state.
struct instruction_count {
  const contender* who;
  double per_frame;
};

// What callgrind counted in a run: its file's "summary:" line.
std::optional<double> instructions_in(const std::string& file) {
  std::FILE* counts = std::fopen(file.c_str(), "r");
  if (counts == nullptr) {
    return std::nullopt;
  }
  std::optional<double> total;
  std::array<char, 4096> line{};
  while (std::fgets(line.data(), static_cast<int>(line.size()), counts) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line.data(), "summary: %llu", &value) == 1) {
      total = static_cast<double>(value);
    }
  }
  (void)std::fclose(counts);
  return total;
}

// Each contender once under callgrind, a short and a long run at once: the long run's count
// less the short one's, divided by the frames it drew more, is what one frame costs. Frames,
// not seconds: a window of some seconds holds a tick more or less.
std::optional<std::vector<instruction_count>> count_instructions(
    const std::vector<const contender*>& counted, double brief_seconds, double seconds) {
  const char* temporary = std::getenv("TMPDIR");
  std::string folder =
      std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
      "/salary-ticker-bench-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror(folder.c_str());
    return std::nullopt;
  }
  std::vector<run> runs;
  for (const contender* c : counted) {
    for (const double length : {brief_seconds, seconds}) {
      run r{.who = c, .seconds = length};
      r.callgrind_file = folder + "/" + std::to_string(runs.size()) + ".out";
      runs.push_back(r);
    }
  }
  run_all(runs);
  std::vector<instruction_count> counts;
  bool complete = true;
  for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
    const std::optional<double> brief = instructions_in(runs[i].callgrind_file);
    const std::optional<double> full = instructions_in(runs[i + 1].callgrind_file);
    const double more_frames =
        static_cast<double>(runs[i + 1].frames) - static_cast<double>(runs[i].frames);
    if (!brief || !full || more_frames < 1) {
      std::fprintf(stderr, "%s: callgrind counted nothing, or no more frames in the long run\n",
                   runs[i].who->name.c_str());
      complete = false;
      continue;
    }
    counts.push_back({counted[i / 2], (*full - *brief) / more_frames});
  }
  for (const run& r : runs) {
    (void)std::remove(r.callgrind_file.c_str());
  }
  (void)rmdir(folder.c_str());
  if (!complete) {
    return std::nullopt;
  }
  return counts;
}

const figures& figures_of(const std::vector<result>& results, role part) {
  return std::ranges::find_if(results, [&](const result& r) { return r.who->part == part; })
      ->steady;
}

// One of salary-ticker's targets: met when the value lies from 0 to the bound.
struct target {
  const char* what;
  double value;
  double bound;
};

std::vector<target> targets(const std::vector<result>& results) {
  const figures& ticker = figures_of(results, role::ticker);
  const figures& clock = figures_of(results, role::clock);
  const figures& floor = figures_of(results, role::floor);
  return {
      {"CPU <= 0.8x tty-clock's", cpu(ticker) / cpu(clock), 0.8},
      {"CPU <= 2.5x the floor's", cpu(ticker) / cpu(floor), 2.5},
      {"bytes <= 1.05x the floor's", ticker.bytes_per_s / floor.bytes_per_s, 1.05},
      {"peak RSS <= 1.1x tty-clock's",
       static_cast<double>(ticker.peak_rss_kib) / static_cast<double>(clock.peak_rss_kib), 1.1},
      {"wake-ups a second, off 1 by <= 0.1", std::fabs(ticker.wakeups_per_s - 1), 0.1},
      {"first frame after Enter <= 10 ms", ticker.first_frame_ms.value_or(-1), 10},
  };
}

void print_table(const std::vector<result>& results) {
  const figures& clock = figures_of(results, role::clock);
  const figures& floor = figures_of(results, role::floor);
  std::printf("| %-26s | %9s | %9s | %9s | %6s | %9s | %9s | %6s | %6s |\n", "program", "user us/s",
              "sys us/s", "cpu us/s", "wake/s", "bytes/s", "peak KiB", "xclock", "xfloor");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(),
              std::string(11, '-').c_str(), std::string(11, '-').c_str(),
              std::string(11, '-').c_str(), std::string(8, '-').c_str(),
              std::string(11, '-').c_str(), std::string(11, '-').c_str(),
              std::string(8, '-').c_str(), std::string(8, '-').c_str());
  for (const result& r : results) {
    const figures& f = r.steady;
    std::printf("| %-26s | %9.1f | %9.1f | %9.1f | %6.2f | %9.1f | %9ld | %6.2f | %6.2f |\n",
                r.who->name.c_str(), f.user_us_per_s, f.system_us_per_s, cpu(f), f.wakeups_per_s,
                f.bytes_per_s, f.peak_rss_kib, cpu(f) / cpu(clock), cpu(f) / cpu(floor));
  }
}

// Below this many displayed seconds, start-up jitter outweighs the ticks being measured.
constexpr double shortest_measured_window = 10;

void print_report(const std::vector<result>& results, double brief_seconds, double seconds) {
  const double window = seconds - brief_seconds;
  std::printf(
      "Per displayed second, over %.0f s (runs of %.0f s less runs of %.0f s); 80x24 unless "
      "named:\n\n",
      window, seconds, brief_seconds);
  print_table(results);
  const figures& ticker = figures_of(results, role::ticker);
  const figures& wide = figures_of(results, role::wide_ticker);
  std::printf("\nsalary-ticker, first frame after the last Enter: %.2f ms (300x100: %.2f ms)\n",
              ticker.first_frame_ms.value_or(-1), wide.first_frame_ms.value_or(-1));
  std::printf("salary-ticker, CPU per second at 300x100 / at 80x24: %.2f\n",
              cpu(wide) / cpu(ticker));
  std::printf("\nTargets:\n");
  for (const target& t : targets(results)) {
    std::printf("  %-36s %7.3f  %s\n", t.what, t.value,
                t.value >= 0 && t.value <= t.bound ? "met" : "MISSED");
  }
}

void print_instructions(const std::vector<instruction_count>& counts) {
  const double clock = std::ranges::find_if(counts, [](const instruction_count& c) {
                         return c.who->part == role::clock;
                       })->per_frame;
  std::printf("\nUser-space instructions per displayed second (callgrind), 80x24:\n\n");
  std::printf("| %-26s | %14s | %6s |\n", "program", "instructions", "xclock");
  std::printf("|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(16, '-').c_str(),
              std::string(8, '-').c_str());
  for (const instruction_count& c : counts) {
    std::printf("| %-26s | %14.0f | %6.2f |\n", c.who->name.c_str(), c.per_frame,
                c.per_frame / clock);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SECONDS SALARY_TICKER FLOOR_LOOP\n", argv[0]);
    return 2;
  }
  const double seconds = std::strtod(argv[1], nullptr);
  if (seconds < 2) {
    std::fprintf(stderr, "SECONDS must be 2 or more\n");
    return 2;
  }
  const double brief_seconds = std::max(1.0, std::min(5.0, std::floor(seconds / 4)));
  const std::string watch_line =
      "now=$(date +%s); cents=$(( (now - $(date -d 2026-01-01 +%s)) * 8500000 / 31557600 )); "
      "printf 'Earnings since target date: $%d.%02d\\n' $((cents / 100)) $((cents % 100))";
  const std::vector<contender> contenders = {
      {role::ticker, "salary-ticker", {argv[2]}, 24, 80, true},
      {role::clock, "tty-clock -s -c", {"tty-clock", "-s", "-c"}, 24, 80, false},
      {role::watch, "watch -n1 sh one-liner", {"watch", "-n1", "-t", watch_line}, 24, 80, false},
      {role::floor, "floor: one write, sleep 1", {argv[3]}, 24, 80, false},
      {role::wide_ticker, "salary-ticker 300x100", {argv[2]}, 100, 300, true},
  };
  const std::optional<std::vector<result>> results = measure(contenders, brief_seconds, seconds);
  if (!results) {
    return 1;
  }
  // A short run proves only that every contender runs, and under callgrind too: its figures
  // would measure start-up more than ticks, and are not printed.
  const bool smoke_run = seconds - brief_seconds < shortest_measured_window;
  if (!smoke_run) {
    print_report(*results, brief_seconds, seconds);
  }
  std::vector<const contender*> counted;
  for (const contender& c : contenders) {
    if (c.part == role::ticker || c.part == role::clock || c.part == role::floor) {
      counted.push_back(&c);
    }
  }
  const std::optional<std::vector<instruction_count>> counts =
      count_instructions(counted, brief_seconds, seconds);
  if (!counts) {
    return 1;
  }
  if (smoke_run) {
    std::printf(
        "Smoke run of %.0f s: each of the %zu contenders drew its frames, and the %zu counted "
        "ran under callgrind. This proves they run, and no more; figures need runs of %.0f s "
        "or more (bench/run 20).\n",
        seconds, contenders.size(), counted.size(), brief_seconds + shortest_measured_window);
    return 0;
  }
  print_instructions(*counts);
  return 0;
}
