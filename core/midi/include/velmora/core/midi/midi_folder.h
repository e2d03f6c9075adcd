// The folder of tunes, midi/ in the working directory, as both editions list it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Why midi/ could not be listed, in Chinese: missing, not a folder, or the system's reason.
class MidiFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entries of midi/ in the order that the system lists them, hidden ones and folders
// included, as UTF-8 names. Throws MidiFolderError when the folder cannot be listed.
std::vector<std::string> list_midi_folder();

// The path of entry `name` of midi/, relative to the working directory ("midi/" + name).
std::string midi_entry_path(const std::string& name);

}  // namespace velmora
