// Text between the Windows API's UTF-16 and the program's UTF-8, and the system's error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace velmora::platform::windows {

std::wstring wide_from_utf8(std::string_view utf8);
std::string utf8_from_wide(std::wstring_view wide);

// The system's text for error `code` (FormatMessageW), without its closing line break,
// followed by the code: "拒绝访问。（错误码 5）".
std::string system_error_text(DWORD code);

// The first argument of a copy that the elevated relaunch started; the working directory of the
// process that asked follows it, then that process's own arguments.
inline constexpr wchar_t relaunch_mark[] = L"--velmora-elevated";

}  // namespace velmora::platform::windows
