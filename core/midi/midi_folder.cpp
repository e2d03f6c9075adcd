/*
 * Lists the names of every entry in the folder "midi", files and subfolders alike, relative to the
 * current working directory, and joins an entry's name onto that folder; any failure to find or
 * read the folder throws a MidiFolderError.
 */
#include "velmora/core/midi/midi_folder.h"

#include <filesystem>
#include <system_error>

namespace velmora {
namespace {

const std::filesystem::path midi_folder = "midi";

}  // namespace

std::vector<std::string> list_midi_folder() {
    std::error_code error;
    if (!std::filesystem::exists(midi_folder, error)) {
        throw MidiFolderError("找不到文件夹“midi/”");
    }
    if (!std::filesystem::is_directory(midi_folder, error)) {
        throw MidiFolderError("“midi”不是文件夹");
    }
    std::vector<std::string> names;
    std::filesystem::directory_iterator entries(midi_folder, error);
    // increment(error) ends the loop at the first failure, which the check below then throws.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        names.push_back(entries->path().filename().u8string());
    }
    if (error) {
        throw MidiFolderError("无法列出文件夹“midi/”：" + error.message());
    }
    return names;
}

std::string midi_entry_path(const std::string& name) {
    return "midi/" + name;
}

}  // namespace velmora
