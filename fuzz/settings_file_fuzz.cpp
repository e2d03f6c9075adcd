// Any bytes as the content of configure.json: the reader either throws SettingsError or gives
// a record that the file form writes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "velmora/core/settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const velmora::ConfigureRecord record = velmora::configure_record_from_text(text);
        const std::string written = velmora::configure_file_text(record);
        if (velmora::configure_record_from_text(written) != record) {
            std::abort();
        }
    } catch (const velmora::SettingsError&) {
    }
    return 0;
}
