// Whole-file writes that a crash cannot leave half done.
#pragma once

#include <filesystem>
#include <string_view>

#include "velmora/system_types/outcome.h"

namespace velmora::platform {

// Makes `bytes` the whole content of the file at `path`: writes them to a temporary file in
// the same folder, flushes it to the disk and renames it over `path`, so that readers see the
// old file or the new one, never a part. Fails with what went wrong and the system's reason
// (the temporary file is removed then).
system_types::Outcome replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora::platform
