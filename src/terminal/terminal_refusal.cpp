/*
 * Builds the one-line texts that refuse a terminal, in two fixed buffers instead of allocated
 * memory. A refusal that names the type has quoted_term render TERM into quoted, then formats that
 * into message, which is what the caller gets. Both buffers are reused, so a later call overwrites
 * an earlier result. term_refusal looks at TERM's length before the sign of curses' error.
 */
#include "terminal_refusal.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The longest TERM that curses looks up; it reports a longer one as a missing database.
constexpr std::size_t longest_term = 512;
constexpr std::size_t shown_term_bytes = 64;

// Each shown byte takes four characters at most, and "..." and the terminating zero follow.
std::array<char, shown_term_bytes * 4 + 4> quoted;
// The longest quoted type takes 64 * 4 + 3 = 259 characters, which leaves 253 for a refusal's own
// words and the zero; snprintf would cut longer wording without notice.
std::array<char, 512> message;

// A refusal that names the type: the quoted type always lets it fit.
const char* refusal(const char* format, const char* term) {
  (void)std::snprintf(message.data(), message.size(), format, quoted_term(term));
  return message.data();
}

}  // namespace

const char* quoted_term(const char* term) {
  std::size_t length = 0;
  std::size_t i = 0;
  for (; i < shown_term_bytes && term[i] != '\0'; ++i) {
    // Unsigned, so that a byte from 0x80 up compares above 0x7f and prints as two hex digits: 0xe9
    // becomes \xe9.
    const auto c = static_cast<unsigned char>(term[i]);
    if (c >= ' ' && c < 0x7f && c != '\\') {
      quoted[length++] = static_cast<char>(c);
    } else {
      length += static_cast<std::size_t>(
          std::snprintf(quoted.data() + length, quoted.size() - length, "\\x%02x", c));
    }
  }
  // A TERM of exactly 64 bytes has its zero here and gets no dots.
  if (term[i] != '\0') {
    length += static_cast<std::size_t>(
        std::snprintf(quoted.data() + length, quoted.size() - length, "..."));
  }
  quoted[length] = '\0';
  return quoted.data();
}

const char* term_refusal(const char* term, int setupterm_error) {
  // Tested first, because curses' error for such a name would otherwise lead to the advice to
  // install a package.
  if (std::strlen(term) > longest_term) {
    // It fits whole.
    (void)std::snprintf(
        message.data(), message.size(),
        "TERM is %zu bytes long, longer than curses reads a terminal type's name (%zu "
        "bytes); set it to this terminal's type, for example TERM=xterm-256color",
        std::strlen(term), longest_term);
    return message.data();
  }
  if (setupterm_error < 0) {
    return refusal(
        "cannot find the terminal database to look up TERM='%s'; install the package "
        "ncurses-base",
        term);
  }
  if (setupterm_error > 0) {
    return refusal(
        "the terminal type '%s' (TERM) is a hardcopy terminal, which cannot show the display; "
        "run salary-ticker on a screen that can, such as xterm",
        term);
  }
  return refusal(
      "the terminal type '%s' (TERM) is not in the terminal database, or is a generic type that "
      "says too little to draw with; set TERM to this terminal's type, for example "
      "TERM=xterm-256color",
      term);
}

const char* drawing_refusal(const char* term) {
  return refusal(
      "the terminal type '%s' (TERM) cannot clear the screen and move the cursor, which the "
      "display needs; run salary-ticker on a terminal that can, such as xterm",
      term);
}
