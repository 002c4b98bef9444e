/*
 * Checks the words with which a terminal is refused: how the value of TERM is quoted, which cause
 * is named, and that the closing advice survives the longest quotation. quoted_term makes the
 * value harmless to print, and term_refusal and drawing_refusal put such a quotation in a one-line
 * message. The first two subjects are tables of parameters, one test a row; the last compares the
 * messages side by side in a single test.
 */
#include "table_rows.h"
#include "terminal/terminal_refusal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct quote_row {
  // In the form that GoogleTest takes for part of a test's name: letters, digits and underscores,
  // with no two alike in a suite.
  const char* name;
  std::string term;
  std::string quoted;
};

class quoted_terms : public testing::TestWithParam<quote_row> {};

TEST_P(quoted_terms, show_no_byte_a_terminal_would_act_on) {
  EXPECT_EQ(quoted_term(GetParam().term.c_str()), GetParam().quoted);
}

// Bytes from space to tilde stay as they are, and others become \x and two hexadecimal digits. The
// backslash is escaped as well, or a typed "\x1b" would look the same as a real escape byte. The
// limit of 64 counts bytes of the value, not characters shown: 65 escape bytes give 64 * 4 = 256
// characters and then "...".
INSTANTIATE_TEST_SUITE_P(
    refusal_words, quoted_terms,
    testing::Values(quote_row{"a_plain_name", "xterm-256color", "xterm-256color"},
                    quote_row{"escape_sequences", "\x1b[?1049h\x1b[?25l", "\\x1b[?1049h\\x1b[?25l"},
                    quote_row{"a_newline", "xterm\nvt100", "xterm\\x0avt100"},
                    quote_row{"a_backslash_itself", "a\\x1b", "a\\x5cx1b"},
                    quote_row{"del_and_a_high_byte", "\x7f\x9b\xff", "\\x7f\\x9b\\xff"},
                    quote_row{"space_and_tilde", " ~", " ~"},
                    quote_row{"64_bytes_whole", std::string(64, 'x'), std::string(64, 'x')},
                    quote_row{"65_bytes_shortened", std::string(65, 'x'),
                              std::string(64, 'x') + "..."},
                    quote_row{"64_escapes_then_more", std::string(65, '\x1b'),
                              [] {
                                std::string escapes;
                                for (int i = 0; i < 64; ++i) {
                                  escapes += "\\x1b";
                                }
                                return escapes + "...";
                              }()}),
    row_name);

struct cause_row {
  const char* name;
  std::string term;
  // As curses' setupterm reports it: -1 for no database, 0 for an unknown or generic terminal, 1
  // for a hardcopy one.
  int setupterm_error;
  const char* named;
};

class refused_terms : public testing::TestWithParam<cause_row> {};

TEST_P(refused_terms, are_given_their_true_cause) {
  // The message goes out as one line, so besides the cause it must hold no line end.
  const std::string refusal = term_refusal(GetParam().term.c_str(), GetParam().setupterm_error);
  EXPECT_NE(refusal.find(GetParam().named), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
}

// The length is judged before the error code, and only past 512 bytes: with the same -1, 513 bytes
// are refused for their length and 512 for the missing database.
INSTANTIATE_TEST_SUITE_P(
    refusal_words, refused_terms,
    testing::Values(cause_row{"no_database", "xterm", -1, "cannot find the terminal database"},
                    cause_row{"unknown_or_generic", "nonesuch", 0, "'nonesuch' (TERM) is not in"},
                    cause_row{"hardcopy", "lpr", 1, "'lpr' (TERM) is a hardcopy terminal"},
                    // curses reports a TERM past 512 bytes as a missing database.
                    cause_row{"513_bytes", std::string(513, 'x'), -1, "TERM is 513 bytes long"},
                    cause_row{"512_bytes", std::string(512, 'x'), 0,
                              "is not in the terminal database"},
                    cause_row{"512_bytes_and_no_database", std::string(512, 'x'), -1,
                              "cannot find the terminal database"}),
    row_name);

// A TERM of 64 unprintable bytes, each shown as four characters, is the longest that the
// refusals quote: every refusal quotes it whole and still ends with its advice, whole.
TEST(refusal_words, the_longest_quoted_term_leaves_the_advice_whole) {
  const std::string term(64, '\x01');
  std::string escapes;
  for (int i = 0; i < 64; ++i) {
    escapes += "\\x01";
  }
  struct advice_row {
    const char* name;
    // The refusal's text lives in one buffer, which the next call overwrites: copied at once.
    std::string refusal;
    // The message's very last words: a buffer too small for the quotation would cut these off
    // first.
    const char* advice;
  };
  const std::vector<advice_row> rows = {
      {"no database", term_refusal(term.c_str(), -1), "install the package ncurses-base"},
      {"unknown", term_refusal(term.c_str(), 0), "for example TERM=xterm-256color"},
      {"hardcopy", term_refusal(term.c_str(), 1), "on a screen that can, such as xterm"},
      {"cannot draw", drawing_refusal(term.c_str()), "on a terminal that can, such as xterm"},
  };
  for (const advice_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.refusal.ends_with(r.advice)) << r.refusal;
    // The closing quote right after the 256 characters shows that 64 bytes are not shortened:
    // "..." would stand between them.
    EXPECT_NE(r.refusal.find("'" + escapes + "'"), std::string::npos) << r.refusal;
  }
}

}  // namespace
