/*
 * Feeds read_ticker_inputs prepared answers and checks what comes back: the outcome, the converted
 * values, the text written and what stays unread in the input. One call is one round: the
 * greeting, then the salary, the retirement date and the count-from date, each asked and read in
 * turn. A refusal, the end of the input or a failed read ends the round early, and another round
 * is another call on the same streams. What one call leaves unread is therefore where the next one
 * starts, which is why the tests compare it to the byte. Tables are walked under SCOPED_TRACE, so
 * that a failure names its row.
 */
#include "prompt_cycle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "memory_streams.h"
#include "program_texts.h"
#include "time_zone_fixture.h"

namespace {

const std::string greeting = std::string(greeting_line_1) + "\n" + greeting_line_2 + "\n";
// Nothing echoes the answers in these streams, so the prompts follow one another with no line
// break between them. A round that gets as far as the third question has written exactly this.
const std::string all_prompts = greeting + salary_prompt + retire_prompt + count_from_prompt;
const std::string invalid_salary = std::string(invalid_salary_line) + "\n";
const std::string invalid_date = std::string(invalid_date_line) + "\n";

class read_ticker_inputs_test : public time_zone_fixture {};

struct accepted_row {
  const char* name;
  const char* input;
  // The salary divided by 31557600, which is 365.25 days of 86400 seconds: a salary of 31557600
  // gives 1.0, and one of 1 gives 1.0 / 31557600.0.
  double rate_per_second;
  std::time_t retire_time;
  std::time_t count_from_time;
  // What the reader must not consume. It stops at the first character that cannot belong to the
  // last answer, so even the line's end is usually still there: "2020-01-1a" ends at day 1 and
  // leaves "a\n".
  const char* left_over;
};

TEST_F(read_ticker_inputs_test, converts_matching_answers) {
  // The expected instants are midnights in UTC: 1893456000 is 21915 days of 86400 seconds after
  // the start of 1970, and 1577836800 is 18262 days after it.
  const std::time_t jan_2030 = 1893456000;
  const std::time_t jan_2020 = 1577836800;
  // A named string, because its row holds only a pointer to the characters: they must live until
  // the loop below has read them.
  const std::string after_blank_lines =
      std::string(1024, '\n') + "31557600\n2030-01-01\n2020-01-01\n";
  // Months and days out of range are carried over, not refused: month 13 of 2030 is January 2031
  // (1924992000), February 30 of 2031 is March 2 (60 days later, 1930176000), and day 0 of January
  // 2020 is December 31, 2019 (1577836800 - 86400 = 1577750400). Salaries take more forms than
  // dates do: 0x1E187E0 is read as 31557600, while a day of 0x1f ends at its 0 and leaves "x1f".
  const accepted_row rows[] = {
      {"one answer a line", "31557600\n2030-01-01\n2020-01-01\n", 1.0, jan_2030, jan_2020, "\n"},
      {"single digits read as padded ones", "31557600\n2030-1-5\n2020-1-1\n", 1.0, 1893801600,
       jan_2020, "\n"},
      {"all answers on one line", "31557600 2030-01-01 2020-01-01\n", 1.0, jan_2030, jan_2020,
       "\n"},
      {"blank lines and spaces before numbers", "\n  31557600\n\n 2030-01-01\n\t2020-01-01\n", 1.0,
       jan_2030, jan_2020, "\n"},
      // More blank lines than a read of the terminal gives at once.
      {"a salary after 1024 blank lines", after_blank_lines.c_str(), 1.0, jan_2030, jan_2020, "\n"},
      {"spaces after the hyphens", "31557600\n2030- 01- 01\n2020-\n01-\n01\n", 1.0, jan_2030,
       jan_2020, "\n"},
      {"signs and leading zeros", "+31557600\n+2030-+01-001\n02020-0001-+1\n", 1.0, jan_2030,
       jan_2020, "\n"},
      {"month 13 is January of the next year", "31557600\n2030-13-01\n2020-01-01\n", 1.0,
       1924992000, jan_2020, "\n"},
      {"February 30 of a common year", "31557600\n2031-02-30\n2020-01-01\n", 1.0, 1930176000,
       jan_2020, "\n"},
      {"negative salary", "-31557600\n2030-01-01\n2020-01-01\n", -1.0, jan_2030, jan_2020, "\n"},
      {"dates past 2038 and before 1901, beyond 32-bit instants",
       "31557600\n2055-06-30\n1900-01-01\n", 1.0, 2697926400, -2208988800, "\n"},
      {"zero salary", "0\n2030-01-01\n2020-01-01\n", 0.0, jan_2030, jan_2020, "\n"},
      {"fractional salary in exponent form", "3.15576e7\n2030-01-01\n2020-01-01\n", 1.0, jan_2030,
       jan_2020, "\n"},
      {"a past retirement date is not the reader's to refuse", "1\n1999-01-01\n1998-01-01\n",
       1.0 / 31557600.0, 915148800, 883612800, "\n"},
      {"what follows the last answer stays unread", "1\n2030-01-01\n2020-01-01 next\n",
       1.0 / 31557600.0, jan_2030, jan_2020, " next\n"},
      {"letters right after the day's digits end the day", "31557600\n2030-01-01\n2020-01-1a\n",
       1.0, jan_2030, jan_2020, "a\n"},
      {"no hexadecimal: 0x1f is a day of 0", "31557600\n2030-01-01\n2020-01-0x1f\n", 1.0, jan_2030,
       1577750400, "x1f\n"},
      // The salary's forms that "%lf" reads.
      {"a hexadecimal salary", "0x1E187E0\n2030-01-01\n2020-01-01\n", 1.0, jan_2030, jan_2020,
       "\n"},
      {"a hexadecimal floating salary", "0x1.e187ep+24\n2030-01-01\n2020-01-01\n", 1.0, jan_2030,
       jan_2020, "\n"},
      {"a subnormal salary", "4.9e-324\n2030-01-01\n2020-01-01\n", 4.9e-324 / 31557600.0, jan_2030,
       jan_2020, "\n"},
      {"a salary with no digit before the point", ".5\n2030-01-01\n2020-01-01\n", 0.5 / 31557600.0,
       jan_2030, jan_2020, "\n"},
      {"a salary with no digit after the point", "31557600.\n2030-01-01\n2020-01-01\n", 1.0,
       jan_2030, jan_2020, "\n"},
      {"minus zero", "-0\n2030-01-01\n2020-01-01\n", -0.0, jan_2030, jan_2020, "\n"},
      // The calendar's century rules, end to end: 1600 and 2400 are leap years, 2100 is not.
      {"1600-02-29 kept", "31557600\n1600-02-29\n2020-01-01\n", 1.0, -11670998400, jan_2020, "\n"},
      {"2100-02-29 rolled to 2100-03-01", "31557600\n2100-02-29\n2020-01-01\n", 1.0, 4107542400,
       jan_2020, "\n"},
      {"2400-02-29 kept", "31557600\n2400-02-29\n2020-01-01\n", 1.0, 13574563200, jan_2020, "\n"},
      {"the years 0 and -1", "31557600\n0-01-01\n-1-01-01\n", 1.0, -62167219200, -62198755200,
       "\n"},
      {"the years -4713 and 99999", "31557600\n99999-01-01\n-4713-01-01\n", 1.0, 3093496444800,
       -210895056000, "\n"},
  };
  for (const accepted_row& r : rows) {
    SCOPED_TRACE(r.name);
    memory_streams streams(r.input);
    // The start time is taken from the clock during the call, so no row can state it: it has to
    // lie between a reading just before and one just after, both included.
    const std::time_t before = std::time(nullptr);
    const prompt_result result = read_ticker_inputs(streams.in, streams.out);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(result.outcome, prompt_outcome::accepted);
    // The checks below are about an accepted round. Without this, one wrong outcome would also be
    // reported as a string of wrong values.
    if (result.outcome != prompt_outcome::accepted) {
      continue;
    }
    EXPECT_EQ(streams.written(), all_prompts);
    // Allows for a few units in the last place, since the rate comes from a division; the instants
    // below are whole seconds and are compared exactly.
    EXPECT_DOUBLE_EQ(result.inputs.rate_per_second, r.rate_per_second);
    EXPECT_GE(result.inputs.start_time, before);
    EXPECT_LE(result.inputs.start_time, after);
    EXPECT_EQ(result.inputs.retire_time, r.retire_time);
    EXPECT_EQ(result.inputs.count_from_time, r.count_from_time);
    EXPECT_EQ(streams.unread(), r.left_over);
  }
}

struct refused_row {
  const char* name;
  const char* input;
  prompt_outcome outcome;
  // The whole text written, not just the message: the last prompt in it shows at which question
  // the round ended.
  std::string output;
  const char* left_over;
};

// Refusals and ends of input share a table because both end a round early; the outcome tells them
// apart even where both have written a refusal message, as for "abc" with no line end after it.
TEST_F(read_ticker_inputs_test, refuses_answers_it_cannot_use_and_stops_at_end_of_input) {
  const std::string at_salary = greeting + salary_prompt;
  const std::string at_retire = at_salary + retire_prompt;
  // Dates are refused at two moments. Text that does not match, or a number past 32 bits, is
  // refused at its own prompt and the rest of its line is dropped, leaving "next\n". A date whose
  // three numbers fit is converted only once both dates are read: all prompts are out by then, one
  // message serves both dates, and the line's end stays unread. In 2147483647-1-2147483647 the
  // days alone add some 5.9 million years to a year already at the 32-bit limit.
  const refused_row rows[] = {
      {"salary is a word", "abc def\nnext\n", prompt_outcome::refused, at_salary + invalid_salary,
       "next\n"},
      {"salary is nan", "nan\nnext\n", prompt_outcome::refused, at_salary + invalid_salary,
       "next\n"},
      {"salary is inf", "inf\nnext\n", prompt_outcome::refused, at_salary + invalid_salary,
       "next\n"},
      {"salary is -infinity", "-infinity\nnext\n", prompt_outcome::refused,
       at_salary + invalid_salary, "next\n"},
      {"salary beyond a double", "1e999\nnext\n", prompt_outcome::refused,
       at_salary + invalid_salary, "next\n"},
      {"salary typed with the dollar sign", "$100\nnext\n", prompt_outcome::refused,
       at_salary + invalid_salary, "next\n"},
      {"a lone plus sign for the salary", "+\nnext\n", prompt_outcome::refused,
       at_salary + invalid_salary, "next\n"},
      {"a lone plus sign for a date", "100\n+\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      {"a day that is not a number", "100\n2030-01-x\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      {"a year with more digits than 64 bits hold",
       "100\n123456789012345678901234567890-01-01\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      // 2^64 + 2000: its digits, wrapped around 64 bits, would read as the year 2000.
      {"a year 64 bits wrap around to a plain year", "100\n18446744073709553616-01-01\nnext\n",
       prompt_outcome::refused, at_retire + invalid_date, "next\n"},
      {"date with slashes", "100\n2030/01/01 2020-01-01\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      {"space before a hyphen", "100\n2030 -01-01\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      {"second date does not match", "100\n2030-01-01\n2020-01\nnext\n", prompt_outcome::refused,
       all_prompts + invalid_date, "next\n"},
      {"year beyond 32 bits", "100\n2147483648-01-01\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      {"year just below 32 bits", "100\n-2147483649-01-01\nnext\n", prompt_outcome::refused,
       at_retire + invalid_date, "next\n"},
      {"day beyond 32 bits", "100\n2030-01-01\n2020-01-99999999999\nnext\n",
       prompt_outcome::refused, all_prompts + invalid_date, "next\n"},
      {"retirement date refused by the conversion", "100\n2147483647-1-2147483647\n2020-01-01\n",
       prompt_outcome::refused, all_prompts + invalid_date, "\n"},
      {"count-from date refused by the conversion", "100\n2030-01-01\n2147483647-1-2147483647\n",
       prompt_outcome::refused, all_prompts + invalid_date, "\n"},
      {"both dates refused, one message", "100\n2147483647-1-2147483647\n2147483647-1-2147483647\n",
       prompt_outcome::refused, all_prompts + invalid_date, "\n"},
      {"year whose offset does not fit", "100\n-2147483648-01-01\n2020-01-01\n",
       prompt_outcome::refused, all_prompts + invalid_date, "\n"},
      {"end of input at the salary", "", prompt_outcome::end_of_input, at_salary, ""},
      {"end of input after blank lines", "\n\n", prompt_outcome::end_of_input, at_salary, ""},
      {"end of input at the retirement date", "100\n", prompt_outcome::end_of_input, at_retire, ""},
      {"end of input at the count-from date", "100\n2030-01-01\n", prompt_outcome::end_of_input,
       all_prompts, ""},
      {"end of input inside a date", "100\n2030-01", prompt_outcome::end_of_input, at_retire, ""},
      {"end of input right after a salary", "100", prompt_outcome::end_of_input, at_retire, ""},
      {"end of input after a hyphen", "100\n2030-01-01\n2020-", prompt_outcome::end_of_input,
       all_prompts, ""},
      // Refused, then the input ends before the refused line does: no question follows.
      {"end of input on a refused salary's line", "abc", prompt_outcome::end_of_input,
       at_salary + invalid_salary, ""},
      {"end of input on a refused date's line", "100\n2030/01", prompt_outcome::end_of_input,
       at_retire + invalid_date, ""},
  };
  for (const refused_row& r : rows) {
    SCOPED_TRACE(r.name);
    memory_streams streams(r.input);
    // Inputs are not looked at here: only the outcome, the text and the unread rest have a meaning
    // after a round that was not accepted.
    EXPECT_EQ(read_ticker_inputs(streams.in, streams.out).outcome, r.outcome);
    EXPECT_EQ(streams.written(), r.output);
    EXPECT_EQ(streams.unread(), r.left_over);
  }
}

// "%lf" keeps every character of the number it reads: a salary is read to 1023 characters,
// a longer one refused with its line, whatever its length.
TEST_F(read_ticker_inputs_test, a_salary_is_read_to_1023_characters) {
  const std::string at_salary = greeting + salary_prompt;
  // 1018 zeros and the 5 digits of 85000 make 1023 characters. Leading zeros add length without
  // changing the value, so the rate below shows that the digits at the very end were read too.
  const std::string longest = std::string(1023 - 5, '0') + "85000";
  const std::string too_long = "0" + longest;
  {
    SCOPED_TRACE("1023 characters");
    memory_streams streams(longest + "\n2030-01-01\n2020-01-01\n");
    const prompt_result result = read_ticker_inputs(streams.in, streams.out);
    EXPECT_EQ(result.outcome, prompt_outcome::accepted);
    EXPECT_DOUBLE_EQ(result.inputs.rate_per_second, 85000 / 31557600.0);
  }
  {
    SCOPED_TRACE("1024 characters");
    // The date on the same line must go with the refused salary. If only the number were dropped,
    // the next round would take the date's digits for its salary.
    memory_streams streams(too_long + " 2030-01-01\nnext\n");
    EXPECT_EQ(read_ticker_inputs(streams.in, streams.out).outcome, prompt_outcome::refused);
    EXPECT_EQ(streams.written(), at_salary + invalid_salary);
    EXPECT_EQ(streams.unread(), "next\n");
  }
}

// What /proc/self/status says of `field`, in KiB.
long own_memory_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

TEST_F(read_ticker_inputs_test, an_endless_salary_is_refused_in_a_few_mib) {
  // 64 MiB of digits, then the line's end: a reader that kept them all would go far past the 16
  // MiB allowed below.
  made_input in(std::size_t{64} << 20, '1', "\nnext\n");
  memory_streams out("");
  // Taken once both streams exist, so that what they hold already is not counted against the
  // reader. The order matters: this reading, the peak's reset, the call, then the peak.
  const long before_kib = own_memory_kib("VmRSS");
  // Linux then counts the peak afresh from what the process holds now.
  std::ofstream("/proc/self/clear_refs") << "5";
  EXPECT_EQ(read_ticker_inputs(in.stream, out.out).outcome, prompt_outcome::refused);
  const long peak_kib = own_memory_kib("VmHWM");
  EXPECT_EQ(out.written(), greeting + salary_prompt + invalid_salary);
  EXPECT_LT(peak_kib - before_kib, 16 * 1024) << before_kib << " KiB, then at most " << peak_kib;
  // The whole refused line is gone, its end included, so the next character is the first of
  // "next".
  EXPECT_EQ(std::getc(in.stream), 'n');
}

struct read_error_row {
  const char* name;
  const char* answers;  // what is read before the failure
  std::string output;
};

TEST_F(read_ticker_inputs_test, a_failed_read_at_any_prompt_is_a_read_error) {
  const std::string at_salary = greeting + salary_prompt;
  const std::string at_retire = at_salary + retire_prompt;
  // The text written shows which question was waiting when the read failed. Digits followed by a
  // failure still count as a salary: "315" brings the retirement prompt, and the error ends the
  // round there. A failure while a refused line is dropped takes the place of the refusal, though
  // its message is already out.
  const read_error_row rows[] = {
      {"at the salary", "", at_salary},
      {"at the salary, after white space", "  \n", at_salary},
      {"right after the salary's digits: reported at the next read", "315", at_retire},
      {"at the retirement date", "100\n", at_retire},
      {"inside the retirement date", "100\n2030-0", at_retire},
      {"at the count-from date", "100\n2030-01-01\n", all_prompts},
      {"after a hyphen of the count-from date", "100\n2030-01-01\n2020-", all_prompts},
      {"while the rest of a refused line is dropped", "abc", at_salary + invalid_salary},
  };
  for (const read_error_row& r : rows) {
    SCOPED_TRACE(r.name);
    // No repeated filler: the input is the row's answers, then a read that fails with EIO.
    made_input in(0, '\0', r.answers, EIO);
    memory_streams streams("");
    const prompt_result result = read_ticker_inputs(in.stream, streams.out);
    EXPECT_EQ(result.outcome, prompt_outcome::read_error);
    EXPECT_EQ(result.read_errno, EIO);
    EXPECT_EQ(streams.written(), r.output);
  }
}

// Lets std::unique_ptr own a C stream. The pointer does not call it on null, so a failed fopen
// needs no check here.
struct closes_stream {
  void operator()(std::FILE* stream) const {
    // Its descriptor may already be closed: the close can fail, with nothing lost.
    (void)std::fclose(stream);
  }
};

// Standard input as a user can hand it over: closed (`<&-`), open for writing only
// (`0>/dev/null`), or a directory (`< /`).
TEST_F(read_ticker_inputs_test, an_input_that_cannot_be_read_is_a_read_error) {
  struct descriptor_row {
    const char* name;
    int flags;
    // Null asks for the stream's descriptor to be closed and nothing put in its place.
    const char* path;
    int expected_errno;
  };
  const descriptor_row rows[] = {
      {"closed descriptor", O_RDONLY, nullptr, EBADF},
      {"opened for writing only", O_WRONLY, "/dev/null", EBADF},
      {"a directory", O_RDONLY | O_DIRECTORY, "/", EISDIR},
  };
  for (const descriptor_row& r : rows) {
    SCOPED_TRACE(r.name);
    // A stream opened for reading whose descriptor is then swapped for the one under test;
    // closed however the test ends.
    const std::unique_ptr<std::FILE, closes_stream> in(std::fopen("/dev/null", "r"));
    ASSERT_NE(in, nullptr);
    if (r.path == nullptr) {
      ::close(fileno(in.get()));
    } else {
      const int fd = ::open(r.path, r.flags);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      // dup2 puts the opened file under the number that the stream already uses. The stream still
      // believes that it can read, so the failure comes from the system's read, with its errno,
      // and not from a check of the stream's own mode. Nothing has been read yet, so no buffered
      // bytes can hide it.
      ASSERT_EQ(::dup2(fd, fileno(in.get())), fileno(in.get()));
      ::close(fd);
    }
    memory_streams streams("");
    const prompt_result result = read_ticker_inputs(in.get(), streams.out);
    EXPECT_EQ(result.outcome, prompt_outcome::read_error);
    EXPECT_EQ(result.read_errno, r.expected_errno);
    // The question is out before the first read is tried, so it is there even when nothing can be
    // read.
    EXPECT_EQ(streams.written(), greeting + salary_prompt);
  }
}

TEST_F(read_ticker_inputs_test, asks_everything_again_after_a_refusal) {
  // The first call takes "abc" and its line's end; the second starts at 31557600 and needs no
  // repositioning of the stream. The greeting is written again too, as all_prompts begins with it.
  memory_streams streams("abc\n31557600\n2030-01-01\n2020-01-01\n");
  EXPECT_EQ(read_ticker_inputs(streams.in, streams.out).outcome, prompt_outcome::refused);
  const prompt_result second = read_ticker_inputs(streams.in, streams.out);
  EXPECT_EQ(second.outcome, prompt_outcome::accepted);
  EXPECT_EQ(second.inputs.rate_per_second, 1.0);
  EXPECT_EQ(streams.written(), greeting + salary_prompt + invalid_salary + all_prompts);
}

}  // namespace
