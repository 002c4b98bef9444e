#include "transcript.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "held_signals.h"

namespace {

// More than any terminal shows at once; what scrolled further off is not shown again. A
// fixed buffer, like the rest of the program's memory: the program needs no C++ runtime.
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

// The length of the well-formed UTF-8 sequence at the start of bytes if it encodes a
// printable character, U+00A0 or above; otherwise 0. C1 controls (U+0080 to U+009F) are not
// printable: a terminal may act on them.
std::size_t printable_utf8_length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fU;
    least = 0xa0;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fU;
    least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07U;
    least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xc0U) != 0x80U) {
      return 0;
    }
    code = (code << 6U) | (next & 0x3fU);
  }
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  return code >= least && code <= 0x10ffff && !surrogate ? length : 0;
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
  std::array<char, 256> shown;
  std::size_t length = 0;
  while (!bytes.empty()) {
    // Room for the longest rendering of one character.
    if (length + 4 > shown.size()) {
      append({shown.data(), length});
      length = 0;
    }
    const auto c = static_cast<unsigned char>(bytes.front());
    const std::size_t character = c < 0x80 ? 1 : printable_utf8_length(bytes);
    if (c == '\n' || c == '\t' || (c >= ' ' && c < 0x7f)) {
      shown[length++] = static_cast<char>(c);
    } else if (c < ' ' || c == 0x7f) {
      shown[length++] = '^';
      shown[length++] = static_cast<char>(c ^ 0x40U);
    } else if (character > 0) {
      std::memcpy(shown.data() + length, bytes.data(), character);
      length += character;
    } else {
      shown[length++] = '?';
    }
    bytes.remove_prefix(std::max<std::size_t>(character, 1));
  }
  append({shown.data(), length});
}

std::string_view transcript() {
  return {kept.data(), kept_length};
}
