#include "key_sheet_output.h"

#include <exception>
#include <vector>

#include "velmora/core/report/key_sheet.h"
#include "velmora/core/text/console_text.h"

namespace velmora {

int run_keys(const std::string& path, std::chrono::nanoseconds start_at) {
    std::vector<StrikeMoment> sheet;
    try {
        sheet = key_sheet(path, start_at);
    } catch (const std::exception& failure) {
        print_line(std::string("ERR:") + failure.what());
        return 1;
    }
    // Printed in blocks: a line at a time would flush the output for every line.
    constexpr std::size_t block_bytes = 1 << 16;
    std::string block;
    for (const StrikeMoment& moment : sheet) {
        block += key_sheet_line(moment) + '\n';
        if (block.size() >= block_bytes) {
            print_text(block);
            block.clear();
        }
    }
    print_text(block);
    return 0;
}

}  // namespace velmora
