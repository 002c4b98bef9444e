#include "prompt_cycle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "earnings.h"
#include "local_date.h"

namespace {

constexpr const char* greeting =
    "This program will calculate who much you earn per second\n"
    "at the time you execute, as well as a date you specify.";
constexpr const char* salary_prompt = "Enter your annual salary: $";
constexpr const char* retire_prompt = "Enter the date you want to retire (YYYY-MM-DD): ";
constexpr const char* count_from_prompt = "Enter a date you want to count from (YYYY-MM-DD): ";
constexpr const char* invalid_salary = "Invalid salary entered.";
constexpr const char* invalid_date = "Invalid date entered.";

struct typed_date {
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
};

// Pushes back the character that ended a token. One character can always be pushed back after
// a read, and pushing back EOF leaves the stream as it was, which is what is wanted then.
void put_back(int c, std::FILE* in) {
  (void)std::ungetc(c, in);
}

// Skips white space as a blank in a scanf format does.
void skip_white_space(std::FILE* in) {
  int c = std::getc(in);
  while (std::isspace(c)) {
    c = std::getc(in);
  }
  put_back(c, in);
}

// Reads an integer as "%d" does: white space skipped, an optional sign, decimal digits.
// "%d" leaves a number beyond 32 bits undefined; this reads all its digits and refuses it.
bool read_int32(std::FILE* in, std::int32_t& value) {
  skip_white_space(in);
  int c = std::getc(in);
  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    c = std::getc(in);
  }
  if (!std::isdigit(c)) {
    put_back(c, in);
    return false;
  }
  constexpr std::int64_t beyond_32_bits = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; std::isdigit(c); c = std::getc(in)) {
    magnitude = std::min(magnitude * 10 + (c - '0'), beyond_32_bits);
  }
  put_back(c, in);
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) {
    return false;
  }
  value = static_cast<std::int32_t>(signed_value);
  return true;
}

// A hyphen must follow the number at once: unlike a number, it is not preceded by white space.
bool read_hyphen(std::FILE* in) {
  const int c = std::getc(in);
  if (c != '-') {
    put_back(c, in);
    return false;
  }
  return true;
}

bool read_date(std::FILE* in, typed_date& date) {
  return read_int32(in, date.year) && read_hyphen(in) && read_int32(in, date.month) &&
         read_hyphen(in) && read_int32(in, date.day);
}

// "%lf" keeps every character of the number it reads: a number read to its width may go on,
// and is refused rather than read to its end. Longer than any salary worth typing.
constexpr int salary_width = 1024;

// "%lf" reads "nan", "inf" and numbers beyond the range of a double (as infinity); none of
// them is a salary, and nor is one of salary_width characters or more.
bool read_salary(std::FILE* in, double& salary) {
  skip_white_space(in);
  int length = 0;
  static_assert(salary_width == 1024, "the width in the format below");
  return std::fscanf(in, "%1024lf%n", &salary, &length) == 1 && length < salary_width &&
         std::isfinite(salary);
}

void ask(std::FILE* out, const char* prompt) {
  std::fputs(prompt, out);
  std::fflush(out);
}

void say(std::FILE* out, const char* line) {
  std::fprintf(out, "%s\n", line);
  std::fflush(out);
}

void discard_rest_of_line(std::FILE* in) {
  int c = std::getc(in);
  while (c != '\n' && c != EOF) {
    c = std::getc(in);
  }
}

// An answer that could not be used. A failed read or the end of input leaves nothing to ask;
// otherwise say why and drop the rest of the line, so the next cycle starts on fresh input.
// errno is read at once, before any other call can change it.
prompt_result refuse_answer(std::FILE* in, std::FILE* out, const char* message) {
  if (std::ferror(in)) {
    return {prompt_outcome::read_error, {}, errno};
  }
  if (std::feof(in)) {
    return {prompt_outcome::end_of_input, {}, 0};
  }
  say(out, message);
  discard_rest_of_line(in);
  if (std::ferror(in)) {
    return {prompt_outcome::read_error, {}, errno};
  }
  // The input ended on the refused line: no answer can follow another question.
  if (std::feof(in)) {
    return {prompt_outcome::end_of_input, {}, 0};
  }
  return {prompt_outcome::refused, {}, 0};
}

}  // namespace

prompt_result read_ticker_inputs(std::FILE* in, std::FILE* out) {
  prompt_result result{prompt_outcome::refused, {}, 0};
  std::fprintf(out, "%s\n", greeting);

  ask(out, salary_prompt);
  double salary = 0.0;
  if (!read_salary(in, salary)) {
    return refuse_answer(in, out, invalid_salary);
  }
  result.inputs.rate_per_second = earnings_per_second(salary);
  result.inputs.start_time = std::time(nullptr);

  ask(out, retire_prompt);
  typed_date retire{};
  if (!read_date(in, retire)) {
    return refuse_answer(in, out, invalid_date);
  }
  ask(out, count_from_prompt);
  typed_date count_from{};
  if (!read_date(in, count_from)) {
    return refuse_answer(in, out, invalid_date);
  }

  result.inputs.retire_time = to_local_instant(retire.year, retire.month, retire.day);
  result.inputs.count_from_time =
      to_local_instant(count_from.year, count_from.month, count_from.day);
  if (result.inputs.retire_time == -1 || result.inputs.count_from_time == -1) {
    say(out, invalid_date);
    return result;
  }
  result.outcome = prompt_outcome::accepted;
  return result;
}
