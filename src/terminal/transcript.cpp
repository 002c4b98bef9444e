#include "transcript.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <iterator>
#include <string>

#include "format_characters.h"
#include "signal_sets.h"

namespace {

// More than any terminal shows at once; what scrolled further off is not shown again. A
// fixed buffer, which a signal handler can read at any moment, and no C++ runtime needed.
constexpr std::size_t kept_bytes = std::size_t{64} * 1024;
std::array<char, kept_bytes> kept;
std::size_t kept_length = 0;
// Set while the rest of a line too long to keep is being dropped.
bool dropping_line = false;

// Where the last line, which may not have ended yet, starts.
std::size_t last_line_start() {
  for (std::size_t at = kept_length; at > 0; --at) {
    if (kept[at - 1] == '\n') {
      return at;
    }
  }
  return 0;
}

// Appends a piece of a line: no newline but perhaps one at its end.
void append_piece(std::string_view piece) {
  const bool ends_line = piece.back() == '\n';
  if (dropping_line) {
    dropping_line = !ends_line;
    return;
  }
  if (kept_length + piece.size() > kept.size()) {
    const std::size_t line_start = last_line_start();
    if (kept_length - line_start + piece.size() > kept.size()) {
      // What came before it has scrolled away behind it.
      kept_length = 0;
      dropping_line = !ends_line;
      return;
    }
    // The first line start that leaves room; line_start itself does.
    const std::size_t excess = kept_length + piece.size() - kept.size();
    const void* newline = std::memchr(kept.data() + excess - 1, '\n', line_start - excess + 1);
    const auto drop = static_cast<std::size_t>(static_cast<const char*>(newline) - kept.data()) + 1;
    std::memmove(kept.data(), kept.data() + drop, kept_length - drop);
    kept_length -= drop;
  }
  std::memcpy(kept.data() + kept_length, piece.data(), piece.size());
  kept_length += piece.size();
}

void append(std::string_view bytes) {
  const sigset_t before = hold_signals();
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::size_t length = newline == std::string_view::npos ? bytes.size() : newline + 1;
    append_piece(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  release_signals(before);
}

// Format characters, the line and paragraph separators and the bidirectional controls, from
// the Unicode database (format_characters.h): a terminal may obey them, and the line it shows
// would not be the one typed.
bool reorders_or_hides(std::wint_t code) {
  const auto* const after = std::ranges::upper_bound(
      format_characters, code, std::less{},
      [](const code_point_range& range) { return static_cast<std::wint_t>(range.first); });
  return after != format_characters.begin() && code <= std::prev(after)->last;
}

// The length of the character at the start of bytes, in the character set of the locale's
// LC_CTYPE, if the terminal shows it as it is: printable, not a C1 control (U+0080 to U+009F,
// which a terminal may act on), not one that reorders or hides text. Otherwise 0.
std::size_t printable_length(std::string_view bytes) {
  std::mbstate_t state{};
  wchar_t character = 0;
  const std::size_t length = std::mbrtowc(&character, bytes.data(), bytes.size(), &state);
  // Also (size_t)-1 for a malformed sequence and (size_t)-2 for one cut short.
  if (length == 0 || length > bytes.size()) {
    return 0;
  }
  // The C library's wide characters are ISO 10646 code points.
  const std::wint_t code = std::char_traits<wchar_t>::to_int_type(character);
  const bool c1_control = code >= 0x80 && code <= 0x9f;
  return std::iswprint(code) != 0 && !c1_control && !reorders_or_hides(code) ? length : 0;
}

}  // namespace

void restart_transcript(std::string_view text) {
  const sigset_t before = hold_signals();
  kept_length = 0;
  dropping_line = false;
  release_signals(before);
  append(text);
}

void add_output_to_transcript(std::string_view bytes) {
  append(bytes);
}

void add_echo_to_transcript(std::string_view bytes) {
  std::array<char, 256> rendered;
  std::size_t length = 0;
  while (!bytes.empty()) {
    // Room for the longest rendering of one character.
    if (length + MB_LEN_MAX > rendered.size()) {
      append({rendered.data(), length});
      length = 0;
    }
    const auto c = static_cast<unsigned char>(bytes.front());
    const std::size_t character = c < 0x80 ? 1 : printable_length(bytes);
    if (c == '\n' || c == '\t' || (c >= ' ' && c < 0x7f)) {
      rendered[length++] = static_cast<char>(c);
    } else if (c < ' ' || c == 0x7f) {
      rendered[length++] = '^';
      rendered[length++] = static_cast<char>(c ^ 0x40U);
    } else if (character > 0) {
      std::memcpy(rendered.data() + length, bytes.data(), character);
      length += character;
    } else {
      rendered[length++] = '?';
    }
    bytes.remove_prefix(std::max<std::size_t>(character, 1));
  }
  append({rendered.data(), length});
}

std::string_view transcript() {
  return {kept.data(), kept_length};
}
