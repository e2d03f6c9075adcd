// The console edition's command-line options: a fit report and a key sheet, neither of which
// sends a key event, and the play of one file without the menu.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// Runs the options in `arguments` (at least one) and gives the exit status: 0 when every file
// was read, 1 when a file or the settings could not be, 2 for options it does not know.
int run_command_options(const std::vector<std::string>& arguments);

// True when `arguments` ask for the play of one file (--play), which sends key events and so
// runs with administrator rights, as a start without options does.
bool is_play_option(const std::vector<std::string>& arguments);

// Checks the arguments of --play before the elevated start: 0 when they are well formed,
// else prints why on the error output and gives 2.
int check_play_option(const std::vector<std::string>& arguments);

// Plays the file that --play names, from --from's moment if given: 0 when the play ended
// with the file, 1 with the "ERR:" line (or the settings' error line) when it could not be
// played, 2 for arguments it does not take.
int run_play_option(const std::vector<std::string>& arguments);

}  // namespace velmora
