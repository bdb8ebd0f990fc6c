// Shell quoting of names for the terminal and messages, and JSON strings.
#include "quoting.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace phrasemeter_cli {

namespace {

// The length of the UTF-8 sequence at the start of `text` and the character
// it spells, or a length of 0 where the bytes are not UTF-8 (overlong
// forms, surrogates and values beyond U+10FFFF included).
std::pair<std::size_t, char32_t> DecodeUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {1, lead};
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1fU;
    least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0fU;
    least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07U;
    least = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() < length) {
    return {0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0U) != 0x80) {
      return {0, 0};
    }
    value = (value << 6) | (byte(i) & 0x3fU);
  }
  if (value < least || value > 0x10ffff ||
      (value >= 0xd800 && value <= 0xdfff)) {
    return {0, 0};
  }
  return {length, value};
}

// Controls act on a terminal; C1 controls (U+0080 to U+009F) as well.
bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7f && character < 0xa0);
}

// The characters of Unicode 15's categories Cf (format), Zl and Zp (line
// and paragraph separators), as ranges in order. Shown raw, they change
// what a line shows without showing themselves: a bidirectional control
// reorders the columns after it, a separator ends the line for some
// readers, a zero-width character hides a difference between two names.
struct Range {
  char32_t first;
  char32_t last;
};
constexpr std::array<Range, 21> kFormatAndSeparators = {{
    {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},
    {0x6dd, 0x6dd},     {0x70f, 0x70f},     {0x890, 0x891},
    {0x8e2, 0x8e2},     {0x180e, 0x180e},   {0x200b, 0x200f},
    {0x2028, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
    {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a}, {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
}};

bool IsFormatOrSeparator(char32_t character) {
  const auto* const after = std::upper_bound(
      kFormatAndSeparators.begin(), kFormatAndSeparators.end(), character,
      [](char32_t value, const Range& range) { return value < range.first; });
  return after != kFormatAndSeparators.begin() &&
         character <= std::prev(after)->last;
}

}  // namespace

std::string QuotedName(std::string_view name, bool utf8) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "_-+=.,:/@%^";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string::npos) {
    return std::string(name);
  }
  // Bytes to spell out are gathered into one $'...' between quoted runs:
  // 'new'$'\012''line'.
  std::string quoted = "'";
  bool spelling = false;
  const auto spell = [&](unsigned char byte) {
    if (!spelling) {
      quoted += "'$'";
      spelling = true;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
    quoted += escaped;
  };
  const auto keep = [&](std::string_view text) {
    if (spelling) {
      quoted += "''";
      spelling = false;
    }
    quoted += text;
  };
  while (!name.empty()) {
    const auto [length, character] = DecodeUtf8(name);
    if (length == 0 || IsControl(character) || (length > 1 && !utf8) ||
        IsFormatOrSeparator(character)) {
      spell(static_cast<unsigned char>(name.front()));
      name.remove_prefix(1);
      continue;
    }
    keep(character == '\'' ? std::string_view("'\\''")
                           : name.substr(0, length));
    name.remove_prefix(length);
  }
  keep("'");
  return quoted;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  const auto escape = [&](char32_t unit) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u%04x",
                  static_cast<unsigned>(unit));
    json += escaped;
  };
  while (!text.empty()) {
    const auto [length, character] = DecodeUtf8(text);
    text.remove_prefix(length == 0 ? 1 : length);
    if (length == 0) {
      escape(0xfffd);
    } else if (character == '"' || character == '\\') {
      json += '\\';
      json += static_cast<char>(character);
    } else if (character == '\n') {
      json += "\\n";
    } else if (character == '\t') {
      json += "\\t";
    } else if (character >= 0x20 && character < 0x7f) {
      json += static_cast<char>(character);
    } else if (character > 0xffff) {
      // As a surrogate pair.
      const char32_t offset = character - 0x10000;
      escape(0xd800 + (offset >> 10));
      escape(0xdc00 + (offset & 0x3ff));
    } else {
      escape(character);
    }
  }
  return json + "\"";
}

}  // namespace phrasemeter_cli
