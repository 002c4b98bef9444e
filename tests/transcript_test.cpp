#include "terminal/transcript.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <clocale>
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

// The character type of a locale, for one test, and the C locale's again after it.
class in_locale {
 public:
  explicit in_locale(const char* name) : found_(std::setlocale(LC_CTYPE, name) != nullptr) {}
  ~in_locale() {
    (void)std::setlocale(LC_CTYPE, "C");
  }
  in_locale(const in_locale&) = delete;
  in_locale& operator=(const in_locale&) = delete;
  bool found() const {
    return found_;
  }

 private:
  bool found_;
};

// Rendered in a UTF-8 locale, C.UTF-8, which every Debian system has. Its compiled file is this
// machine's: an emulated foreign architecture of another byte order (s390x under qemu)
// cannot load it, and skips these.
constexpr const char* locale_missing =
    "C.UTF-8 cannot be loaded here: its compiled file is for another byte order";
class echoed_input : public testing::TestWithParam<echo_row> {};

TEST_P(echoed_input, is_kept_as_the_terminal_shows_it_never_as_its_bytes) {
  const in_locale utf8("C.UTF-8");
  if (!utf8.found()) {
    GTEST_SKIP() << locale_missing;
  }
  restart_transcript("frame\n");
  add_echo_to_transcript(GetParam().typed);
  EXPECT_EQ(transcript(), "frame\n" + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    transcript, echoed_input,
    testing::Values(
        echo_row{"printable_ascii", "85000 2030-01-01\n", "85000 2030-01-01\n"},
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
        // U+10FFFF, the last code point, is a noncharacter: the C library calls it unprintable.
        echo_row{"the_last_code_point", "\xf4\x8f\xbf\xbf", "????"},
        echo_row{"a_printable_supplementary_character", "\xf0\x9f\xa6\x80", "\xf0\x9f\xa6\x80"},
        // C1 controls, which a terminal may obey, encoded and bare.
        echo_row{"c1_csi_in_utf8", "\xc2\x9b", "??"},
        echo_row{"the_last_c1_in_utf8", "\xc2\x9f", "??"}, echo_row{"a_bare_csi_byte", "\x9b", "?"},
        echo_row{"a_cut_sequence", "\xe2\x82", "??"},
        echo_row{"an_overlong_slash", "\xc0\xaf", "??"},
        echo_row{"an_overlong_three_byte", "\xe0\x80\xaf", "???"},
        echo_row{"a_surrogate", "\xed\xa0\x80", "???"},
        echo_row{"beyond_the_last_code_point", "\xf4\x90\x80\x80", "????"},
        echo_row{"a_lead_without_continuation",
                 "\xc3"
                 "A",
                 "?A"},
        echo_row{"overlong_two_byte", "\xc1\xbf", "??"},
        echo_row{"overlong_four_byte", "\xf0\x8f\xbf\xbf", "????"},
        echo_row{"a_bad_continuation_byte", "\xe2\x28\xa1", "?(?"},
        // The two-byte characters from U+00A0 up, the last of them included.
        echo_row{"the_first_printable_two_byte", "\xc2\xa0", "\xc2\xa0"},
        echo_row{"u07c0_to_u07ff", "\xdf\x80\xdf\xbf", "\xdf\x80\xdf\xbf"},
        // Characters that reorder or hide text, each byte as '?': those a hand list once held.
        echo_row{"right_to_left_override",
                 "a\xe2\x80\xae"
                 "b",
                 "a???b"},
        echo_row{"the_isolates", "\xe2\x81\xa6\xe2\x81\xa9", "??????"},
        echo_row{"zero_width_space", "\xe2\x80\x8b", "???"},
        echo_row{"the_right_to_left_mark", "\xe2\x80\x8f", "???"},
        echo_row{"line_separator", "\xe2\x80\xa8", "???"},
        echo_row{"paragraph_separator", "\xe2\x80\xa9", "???"},
        echo_row{"byte_order_mark", "\xef\xbb\xbf", "???"},
        echo_row{"left_to_right_embedding", "\xe2\x80\xaa", "???"},
        // Every other format character (general category Cf) and bidirectional control, from
        // the Unicode database: one of each range.
        echo_row{"the_arabic_letter_mark", "\xd8\x9c", "??"},
        echo_row{"the_word_joiner", "\xe2\x81\xa0", "???"},
        echo_row{"invisible_plus", "\xe2\x81\xa4", "???"},
        echo_row{"the_mongolian_vowel_separator", "\xe1\xa0\x8e", "???"},
        echo_row{"the_first_interlinear_annotation_control", "\xef\xbf\xb9", "???"},
        echo_row{"the_last_interlinear_annotation_control", "\xef\xbf\xbb", "???"},
        echo_row{"the_language_tag", "\xf3\xa0\x80\x81", "????"},
        echo_row{"the_first_tag_character", "\xf3\xa0\x80\xa0", "????"},
        echo_row{"cancel_tag", "\xf3\xa0\x81\xbf", "????"},
        echo_row{"a_soft_hyphen", "\xc2\xad", "??"},
        // The zero-width joiner of an emoji sequence is a format character too: the user sees
        // the two emoji, with a '?' for each of its bytes between them.
        echo_row{"an_emoji_zwj_sequence", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
                 "\xf0\x9f\x91\xa9???\xf0\x9f\x92\xbb"},
        // Printable characters as typed: a combining mark, which attaches to the character
        // before it; the wide spaces; a supplementary ideograph; the character before the
        // Arabic letter mark.
        echo_row{"a_combining_acute_accent", "e\xcc\x81", "e\xcc\x81"},
        echo_row{"the_ideographic_space", "\xe3\x80\x80", "\xe3\x80\x80"},
        echo_row{"the_em_space", "\xe2\x80\x83", "\xe2\x80\x83"},
        echo_row{"the_ogham_space_mark", "\xe1\x9a\x80", "\xe1\x9a\x80"},
        echo_row{"a_supplementary_ideograph", "\xf0\xa0\x80\x8b", "\xf0\xa0\x80\x8b"},
        echo_row{"the_arabic_semicolon", "\xd8\x9b", "\xd8\x9b"},
        // On either side of those ranges, printable characters as typed.
        echo_row{"a_hyphen_before_them", "\xe2\x80\x90", "\xe2\x80\x90"},
        // U+206A to U+206F, after the isolates, are deprecated format characters; U+2070, the
        // superscript zero, is printable.
        echo_row{"the_format_character_after_the_isolates", "\xe2\x81\xaa", "???"},
        echo_row{"the_character_after_the_format_characters", "\xe2\x81\xb0", "\xe2\x81\xb0"},
        // At the edges of the rendering's buffer of 256 bytes.
        echo_row{"a_character_across_the_rendering_buffer_s_end",
                 std::string(254, 'a') + "\xe2\x82\xac", std::string(254, 'a') + "\xe2\x82\xac"},
        echo_row{"controls_across_the_rendering_buffer_s_end", std::string(255, 'a') + "\x1b\x1b",
                 std::string(255, 'a') + "^[^["},
        echo_row{"a_character_cut_by_the_read_s_end", std::string(255, 'a') + "\xe2\x82",
                 std::string(255, 'a') + "??"}),
    row_name);

// In the C locale, whose character set is ASCII, every other byte is shown as '?': the kept
// text follows the terminal's character set, not UTF-8's.
TEST(transcript, in_the_c_locale_a_byte_beyond_ascii_is_a_question_mark) {
  const in_locale c_locale("C");
  restart_transcript({});
  add_echo_to_transcript("caf\xc3\xa9\n");
  EXPECT_EQ(transcript(), "caf??\n");
}

// An accented answer long enough to fill the rendering's buffer many times comes back whole.
TEST(transcript, a_long_accented_answer_is_kept_whole) {
  const in_locale utf8("C.UTF-8");
  if (!utf8.found()) {
    GTEST_SKIP() << locale_missing;
  }
  std::string typed;
  for (int i = 0; i < 3000; ++i) {
    typed += "\xc3\xa9";
  }
  restart_transcript({});
  add_echo_to_transcript(typed + "\n");
  EXPECT_EQ(transcript(), typed + "\n");
}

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
                    cut_row{"a_long_line_after_short_ones_that_fill_it",
                            [](const auto& add) {
                              for (int line = 0; line < 1024; ++line) {
                                add(line_of(64));
                              }
                              add(line_of(kept_bytes / 2));
                            }},
                    cut_row{"a_line_of_exactly_64_kib_is_kept_alone",
                            [](const auto& add) {
                              add("before\n");
                              add(line_of(kept_bytes));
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
