// configure.json in the working directory: whether it is there, its content checked against
// the settings table, and the one-line form in which it is written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/core/settings/settings.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

// How the system replaces a file whole, handed in by the program's main.
class FileReplacement {
public:
    virtual ~FileReplacement() = default;
    // Makes `bytes` the whole content of the file at `path`, so that a crash leaves the old
    // file or the new one; fails with what went wrong.
    virtual system_types::Outcome replace_file(const std::filesystem::path& path,
                                               std::string_view bytes) = 0;
};

// Hands `replacement` to write_configure_file for the rest of the process; null takes it back.
void set_file_replacement(FileReplacement* replacement);

// True when an entry named configure.json exists in the working directory, whatever it is (a
// folder or a broken link counts: reading it then fails with the reason).
bool configure_file_exists();

// The record that configure.json holds, in the file's member order. Throws SettingsError,
// naming the file and what is wrong, when the file cannot be read, is not UTF-8 JSON with an
// object at its top, or holds a key or a value that the settings table does not allow.
ConfigureRecord load_configure_file();

// The record that `text`, the content of configure.json, holds (a byte-order mark at its
// start is no part of it); throws SettingsError as load_configure_file does for the same
// content.
ConfigureRecord configure_record_from_text(const std::string& text);

// The file form of `record`: one line of ASCII, e.g. {"below_limit": 2, "black_key_1": 0}.
std::string configure_file_text(const ConfigureRecord& record);

// Replaces configure.json with the file form of `record`; a crash meanwhile leaves either the
// old state or the whole new file. Throws SettingsError with the system's reason on failure,
// and when no file replacement has been handed in.
void write_configure_file(const ConfigureRecord& record);

}  // namespace velmora
