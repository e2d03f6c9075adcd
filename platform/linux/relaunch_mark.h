// The first argument of the copy that an installed program's elevated start makes; the
// working folder of the process that asked follows it, then the program's own arguments.
#pragma once

namespace velmora::platform::linux_system {

constexpr char relaunch_mark[] = "--velmora-elevated";

}  // namespace velmora::platform::linux_system
