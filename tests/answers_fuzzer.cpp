// Feeds arbitrary bytes as the answers of as many prompt cycles as they hold, as a terminal
// or a pipe would, and uses every record that a cycle accepts.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "countdown.h"
#include "earnings.h"
#include "prompt_cycle.h"

namespace {

std::streamoff position(std::istream& in) {
  // Asked of the buffer, so that asking does not change the stream's state.
  return in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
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
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  for (;;) {
    const std::streamoff before = position(in);
    const prompt_result result = read_ticker_inputs(in, out);
    if (result.outcome == prompt_outcome::end_of_input) {
      return 0;
    }
    // A cycle that reads nothing would repeat for ever on the same input.
    if (position(in) == before) {
      __builtin_trap();
    }
    if (result.outcome == prompt_outcome::accepted) {
      use(result.inputs);
    }
  }
}
