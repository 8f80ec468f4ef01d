#pragma once
// Text as the Windows interface wants it: UTF-16 from the program's UTF-8,
// and back, and a command line that the started program splits into exactly
// the arguments given. Windows builds only; nothing here touches the system
// beyond the conversions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Nothing when text is not valid UTF-8 (or holds a NUL), so that a bad name
// is refused rather than turned into another one.
std::optional<std::wstring> wideFromUtf8(std::string_view text);

// Invalid UTF-16 (a lone surrogate) becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

// The program in double quotes, then each argument quoted by the rules of
// the C runtime's command-line splitting (CommandLineToArgvW), so that an
// argument with blanks, quotes or backslashes arrives unchanged and can never
// become two. Nothing when the program name holds a double quote or the line
// exceeds the system's limit of 32,767 characters.
std::optional<std::wstring> windowsCommandLine(std::wstring_view program,
                                               const std::vector<std::wstring>& arguments);
