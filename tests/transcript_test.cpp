#include "transcript.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kept_bytes = std::size_t{64} * 1024;

struct echo_row {
  const char* name;
  std::string typed;
  std::string shown;
};

class echoed_input : public testing::TestWithParam<echo_row> {};

TEST_P(echoed_input, is_kept_as_the_terminal_shows_it_never_as_its_bytes) {
  restart_transcript("frame\n");
  add_echo_to_transcript(GetParam().typed);
  EXPECT_EQ(transcript(), "frame\n" + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    transcript, echoed_input,
    testing::Values(echo_row{"printable_ascii", "85000 2030-01-01\n", "85000 2030-01-01\n"},
                    echo_row{"tab", "1\t2\n", "1\t2\n"},
                    echo_row{"arrow_keys", "\x1b[H\x1b[A\x1b[D", "^[[H^[[A^[[D"},
                    echo_row{"a_terminal_reset",
                             "\x1b"
                             "c",
                             "^[c"},
                    echo_row{"nul_and_the_last_control", std::string("\0\x1f", 2), "^@^_"},
                    echo_row{"del", "\x7f", "^?"}, echo_row{"carriage_return", "\r", "^M"},
                    echo_row{"two_byte_utf8", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
                    echo_row{"three_byte_utf8", "\xe2\x82\xac", "\xe2\x82\xac"},
                    echo_row{"four_byte_utf8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
                    echo_row{"the_last_code_point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
                    // C1 controls, which a terminal may obey, encoded and bare.
                    echo_row{"c1_csi_in_utf8", "\xc2\x9b", "??"},
                    echo_row{"the_last_c1_in_utf8", "\xc2\x9f", "??"},
                    echo_row{"a_bare_csi_byte", "\x9b", "?"},
                    echo_row{"a_cut_sequence", "\xe2\x82", "??"},
                    echo_row{"an_overlong_slash", "\xc0\xaf", "??"},
                    echo_row{"an_overlong_three_byte", "\xe0\x80\xaf", "???"},
                    echo_row{"a_surrogate", "\xed\xa0\x80", "???"},
                    echo_row{"beyond_the_last_code_point", "\xf4\x90\x80\x80", "????"},
                    echo_row{"a_lead_without_continuation",
                             "\xc3"
                             "A",
                             "?A"}),
    row_name);

// The longest end of `all` that starts a line and fits what is kept.
std::string longest_kept_end(const std::string& all) {
  for (std::size_t start = 0; start <= all.size(); ++start) {
    const bool line_start = start == 0 || all[start - 1] == '\n';
    if (line_start && all.size() - start <= kept_bytes) {
      return all.substr(start);
    }
  }
  return {};
}

struct cut_row {
  const char* name;
  // Hands add, in pieces, what the transcript is given.
  std::function<void(const std::function<void(const std::string&)>& add)> feed;
};

class kept_text : public testing::TestWithParam<cut_row> {};

TEST_P(kept_text, is_the_longest_end_that_starts_a_line_and_fits) {
  restart_transcript({});
  std::string all;
  GetParam().feed([&](const std::string& bytes) {
    add_output_to_transcript(bytes);
    all += bytes;
    ASSERT_LE(transcript().size(), kept_bytes);
  });
  EXPECT_EQ(std::string(transcript()), longest_kept_end(all));
}

std::string line_of(std::size_t length) {
  return std::string(length - 1, 'x') + '\n';
}

INSTANTIATE_TEST_SUITE_P(
    transcript, kept_text,
    testing::Values(cut_row{"exactly_64_kib_kept_whole",
                            [](const auto& add) {
                              for (int line = 0; line < 1024; ++line) {
                                add(line_of(64));
                              }
                            }},
                    cut_row{"one_byte_more_drops_the_oldest_line",
                            [](const auto& add) {
                              for (int line = 0; line < 1024; ++line) {
                                add(line_of(64));
                              }
                              add("y");
                            }},
                    // The room needed ends right after the first line's newline.
                    cut_row{"a_cut_right_after_a_line",
                            [](const auto& add) {
                              add("a\n");
                              for (int line = 0; line < 1023; ++line) {
                                add(line_of(64));
                              }
                              add(line_of(62));
                              add("yz");
                            }},
                    cut_row{"a_line_longer_than_what_is_kept",
                            [](const auto& add) {
                              add("before\n");
                              add(std::string(kept_bytes + 10, 'y') + "\nafter\n");
                            }},
                    cut_row{"an_unfinished_line_that_grows_past_it",
                            [](const auto& add) {
                              add("before\n");
                              for (int piece = 0; piece < 70; ++piece) {
                                add(std::string(1000, 'y'));
                              }
                            }},
                    cut_row{"the_line_after_one_too_long",
                            [](const auto& add) {
                              add("before\n");
                              for (int piece = 0; piece < 70; ++piece) {
                                add(std::string(1000, 'y'));
                              }
                              add("\nnext\nand the last");
                            }},
                    // As 700 refused salaries from a pipe write them after a display.
                    cut_row{"more_than_64_kib_of_prompts",
                            [](const auto& add) {
                              for (int cycle = 0; cycle < 700; ++cycle) {
                                add("This program will calculate who much you earn per second\n"
                                    "at the time you execute, as well as a date you specify.\n");
                                add("Enter your annual salary: $");
                                add("Invalid salary entered.\n");
                              }
                            }}),
    row_name);

}  // namespace
