// Names and other outside text made safe to show: quoted as a shell reads
// them back, for a terminal and the messages, or as JSON strings.
#ifndef PHRASEMETER_CLI_QUOTING_H
#define PHRASEMETER_CLI_QUOTING_H

#include <string>
#include <string_view>

namespace phrasemeter_cli {

// A file name as the user could type it back into a shell: as it is when
// plain, else in single quotes, with every byte that could act on a
// terminal or on how a line reads spelled out as $'\ooo': C0 and C1
// controls and DEL, bytes that are not UTF-8, the Unicode format and
// separator characters (bidirectional controls, which reorder what follows
// them on screen, U+2028 and U+2029, which some readers take for line
// ends, U+FEFF and the other characters of categories Cf, Zl and Zp), and
// with `utf8` false (a terminal of another charset, where any byte from
// 0x80 to 0x9f may be a control) every byte above 0x7f.
std::string QuotedName(std::string_view name, bool utf8);

// `text` as a JSON string in ASCII: controls and every other character
// beyond ASCII as \u escapes, each byte that is not UTF-8 as \ufffd.
std::string JsonString(std::string_view text);

}  // namespace phrasemeter_cli

#endif  // PHRASEMETER_CLI_QUOTING_H
