// Administrator rights, and the relaunch that asks the system for them.
#pragma once

#include <string>
#include <vector>

#include "velmora/platform/outcome.h"

namespace velmora::platform {

// True when this process runs with administrator rights (Windows: IsUserAnAdmin; Linux:
// effective user id 0). False when the test itself fails.
bool process_is_elevated();

// True when this process is the copy that relaunch_elevated started.
bool started_by_relaunch();

// In the copy that relaunch_elevated started, enters the working directory of the process
// that asked for it (elsewhere, and where the system already did so, does nothing). Fails
// with what went wrong.
Outcome enter_relaunch_directory();

// Asks the system to start this program's own executable again with administrator rights, in
// this working directory and on the same display, with `arguments` (UTF-8) as the copy's
// program arguments, and returns without waiting for the copy.
// Succeeds when the request was made, else fails with what went wrong. A request that the
// user declines is not seen here. On Linux a program installed with its polkit action instead
// becomes pkexec, which runs the copy in its place; the call then returns only on failure.
Outcome relaunch_elevated(const std::vector<std::string>& arguments = {});

}  // namespace velmora::platform
