// Feeds arbitrary bytes to the transcript as echoed input, in a UTF-8 locale or in the C
// locale, as one read gives them, and checks that what is kept could never drive the terminal or
// reorder a line: no control but newline and tab, no C1 control, no format character, line or
// paragraph separator or bidirectional control of the Unicode database, and nothing the locale
// cannot decode as printable.
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

#include "format_characters.h"
#include "terminal/transcript.h"

namespace {

// Whether the database's table holds code: a scan of every range, apart from the program's own
// search of it.
bool reorders_or_hides(std::wint_t code) {
  return std::ranges::any_of(format_characters, [&](const code_point_range& range) {
    return code >= range.first && code <= range.last;
  });
}

// Every character of text is a newline, a tab or printable in the current locale.
void check_shown(std::string_view text) {
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c == '\n' || c == '\t' || (c >= ' ' && c < 0x7f)) {
      text.remove_prefix(1);
      continue;
    }
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    const std::wint_t code = std::char_traits<wchar_t>::to_int_type(character);
    if (length == 0 || length > text.size() || std::iswprint(code) == 0 ||
        (code >= 0x80 && code <= 0x9f) || reorders_or_hides(code)) {
      __builtin_trap();
    }
    text.remove_prefix(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses the locale; the locale changes only when the choice does.
  static const char* current = nullptr;
  const char* const locale = (data[0] & 1U) != 0 ? "C.UTF-8" : "C";
  if (locale != current) {
    if (std::setlocale(LC_CTYPE, locale) == nullptr) {
      __builtin_trap();
    }
    current = locale;
  }
  const std::string_view typed(reinterpret_cast<const char*>(data) + 1, size - 1);
  restart_transcript({});
  add_echo_to_transcript(typed);
  check_shown(transcript());
  return 0;
}
