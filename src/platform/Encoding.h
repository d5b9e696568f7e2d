// Windows-1250 text at the file boundaries. Internal strings are UTF-8; files the host and the
// program share (INI stores, settings, templates) hold Windows-1250 bytes.
#pragma once

#include <string>
#include <string_view>

namespace solvenda {

// Windows-1250 bytes to UTF-8. Every byte maps to a character (the five unassigned bytes map to
// their C1 control character), so the result is always valid UTF-8.
std::string Cp1250ToUtf8(std::string_view cp1250);

// Text that should be UTF-8 but may not be (a file marked as UTF-8 that a Windows-1250 tool wrote
// into): valid sequences stay, the bytes of a malformed one are read as Windows-1250 characters,
// so the result is always valid UTF-8.
std::string RepairUtf8(std::string_view text);

// UTF-8 to Windows-1250 bytes. A character that Windows-1250 cannot represent, and a malformed
// UTF-8 sequence, becomes "?".
std::string Utf8ToCp1250(std::string_view utf8);

// Upper and lower case by the Windows-1250 rules ("č" -> "Č", "ß" stays), UTF-8 in and out.
// Characters outside Windows-1250 pass unchanged.
std::string UpperCaseCz(std::string_view utf8);
std::string LowerCaseCz(std::string_view utf8);

// True when the two UTF-8 texts are equal ignoring letter case by the rules above.
bool SameTextCz(std::string_view a, std::string_view b);

// The text without the blanks and control characters (every byte up to " ") at both ends.
std::string_view TrimText(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8CodePoint(std::string& out, char32_t codePoint);

// The same case rules on Windows-1250 bytes, for names compared inside files and folders.
std::string UpperCaseCp1250(std::string_view cp1250);
bool SameTextCp1250(std::string_view a, std::string_view b);

} // namespace solvenda
