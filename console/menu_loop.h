// The console edition: banner, settings, then the file menu for ever.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// The entries of midi/ in the order that the system lists them, hidden ones included. Throws
// std::runtime_error, in Chinese, when the folder is missing or cannot be listed.
std::vector<std::string> list_midi_folder();

// Runs the console edition until the process is ended from outside.
[[noreturn]] void console_main();

}  // namespace velmora
