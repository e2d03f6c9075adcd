// The start of either program: administrator rights first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// True when the process runs with administrator rights; false also when the test fails.
bool is_admin();

// The whole life of either program, given its main. With administrator rights: runs
// `program_main` and gives its exit status, or 1 with the description on the error output
// when it throws. Without them: asks the system to start this executable again elevated and
// gives 0 at once, having printed nothing (an installed Linux program instead becomes pkexec,
// which gives the copy's exit status); a copy that was started so and still lacks the
// rights gives 1 with a message instead of asking again.
int run_elevated(const std::function<int()>& program_main,
                 const std::vector<std::string>& arguments = {});

}  // namespace velmora
