// Feeds arbitrary bytes as the answers of as many prompt cycles as they hold, as a terminal
// or a pipe would, and uses every record that a cycle accepts.
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "countdown.h"
#include "earnings.h"
#include "prompt_cycle.h"

namespace {

// A stream that takes whatever is written and keeps none of it: /dev/null would cost a system
// call for every prompt, most of each run's time.
ssize_t discard(void* /*cookie*/, const char* /*bytes*/, std::size_t size) {
  return static_cast<ssize_t>(size);
}

std::FILE* discarding_stream() {
  return fopencookie(nullptr, "w",
                     {.read = nullptr, .write = discard, .seek = nullptr, .close = nullptr});
}

void use(const ticker_inputs& inputs) {
  volatile double sink =
      earned_between(inputs.rate_per_second, inputs.count_from_time, inputs.start_time);
  const std::int64_t remaining = std::int64_t{inputs.retire_time} - inputs.start_time;
  if (remaining >= 0) {
    sink = static_cast<double>(break_down_remaining(remaining).years);
  }
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string answers(reinterpret_cast<const char*>(data), size);
  std::FILE* in = fmemopen(answers.data(), answers.size(), "r");
  std::FILE* out = discarding_stream();
  if (in == nullptr || out == nullptr) {
    __builtin_trap();
  }
  for (;;) {
    const long before = std::ftell(in);
    const prompt_result result = read_ticker_inputs(in, out);
    if (result.outcome == prompt_outcome::end_of_input) {
      break;
    }
    // A cycle that reads nothing would repeat for ever on the same input.
    if (std::ftell(in) == before) {
      __builtin_trap();
    }
    if (result.outcome == prompt_outcome::accepted) {
      use(result.inputs);
    }
  }
  // Neither stream holds anything that a failed close would lose.
  (void)std::fclose(in);
  (void)std::fclose(out);
  return 0;
}
