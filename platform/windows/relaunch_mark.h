// The first argument of the copy that the elevated start makes; the working folder of the
// process that asked follows it, then the program's own arguments.
#pragma once

namespace velmora::platform::windows {

constexpr wchar_t relaunch_mark[] = L"--velmora-elevated";

}  // namespace velmora::platform::windows
