#include "prompt_cycle.h"

#include <cstdint>
#include <ctime>
#include <istream>
#include <limits>
#include <ostream>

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

// A hyphen must follow the number at once: unlike a number, it is not preceded by white space.
bool read_hyphen(std::istream& in) {
  if (in.peek() != std::istream::traits_type::to_int_type('-')) {
    return false;
  }
  in.get();
  return true;
}

// Reads YEAR-MONTH-DAY. Each number may carry a sign and leading zeros; one that does not fit
// 32 bits fails the stream instead of wrapping.
bool read_date(std::istream& in, typed_date& date) {
  return (in >> date.year) && read_hyphen(in) && (in >> date.month) && read_hyphen(in) &&
         (in >> date.day);
}

// Stream extraction refuses "nan", "inf" and numbers beyond the range of a double, so a
// salary that is read is always finite.
bool read_salary(std::istream& in, double& salary) {
  return static_cast<bool>(in >> salary);
}

void ask(std::ostream& out, const char* prompt) {
  out << prompt << std::flush;
}

// An answer that could not be read: at the end of input there is nothing left to ask;
// otherwise say why and drop the rest of the line, so the next cycle starts on fresh input.
prompt_outcome refuse_answer(std::istream& in, std::ostream& out, const char* message) {
  if (in.eof()) {
    return prompt_outcome::end_of_input;
  }
  out << message << '\n' << std::flush;
  in.clear();
  in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return prompt_outcome::refused;
}

}  // namespace

prompt_result read_ticker_inputs(std::istream& in, std::ostream& out) {
  prompt_result result{prompt_outcome::refused, {}};
  out << greeting << '\n';

  ask(out, salary_prompt);
  double salary = 0.0;
  if (!read_salary(in, salary)) {
    result.outcome = refuse_answer(in, out, invalid_salary);
    return result;
  }
  result.inputs.rate_per_second = earnings_per_second(salary);
  result.inputs.start_time = std::time(nullptr);

  ask(out, retire_prompt);
  typed_date retire{};
  if (!read_date(in, retire)) {
    result.outcome = refuse_answer(in, out, invalid_date);
    return result;
  }
  ask(out, count_from_prompt);
  typed_date count_from{};
  if (!read_date(in, count_from)) {
    result.outcome = refuse_answer(in, out, invalid_date);
    return result;
  }

  result.inputs.retire_time = to_local_instant(retire.year, retire.month, retire.day);
  result.inputs.count_from_time =
      to_local_instant(count_from.year, count_from.month, count_from.day);
  if (result.inputs.retire_time == -1 || result.inputs.count_from_time == -1) {
    out << invalid_date << '\n' << std::flush;
    return result;
  }
  result.outcome = prompt_outcome::accepted;
  return result;
}
