// Room on 2 MB pages under Linux, read back from the kernel's own account of the process's
// mappings (/proc/self/smaps): where it starts and ends, that it is private and writable, that
// it carries the advice to take 2 MB pages and is left out of forked processes, and that it is
// gone once given back, whole or from a 2 MB boundary on.
#include "velmora/platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace velmora::platform {
namespace {

constexpr std::size_t mb = std::size_t{1} << 20;

struct MappingInfo {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string permissions;
    std::string vm_flags;
};

// The entry of /proc/self/smaps that holds `address`, if any.
std::optional<MappingInfo> mapping_at(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::optional<MappingInfo> found;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char permissions[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &start, &end, permissions) == 3) {
            if (found) {
                return found;
            }
            if (start <= at && at < end) {
                found = MappingInfo{static_cast<std::uintptr_t>(start),
                                    static_cast<std::uintptr_t>(end), permissions, ""};
            }
        } else if (found && line.rfind("VmFlags:", 0) == 0) {
            found->vm_flags = line.substr(8) + " ";
        }
    }
    return found;
}

class LargePages : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LargePages, AreWholeAlignedTwoMegabytePagesAdvisedAsSuchAndGoneWhenGivenBack) {
    const std::size_t bytes = GetParam();
    const std::size_t whole_pages = (bytes + 2 * mb - 1) / (2 * mb) * (2 * mb);
    void* data = map_large_pages(bytes);
    ASSERT_NE(data, nullptr);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    EXPECT_EQ(start % (2 * mb), 0U);
    std::memset(data, 0x5A, whole_pages);

    const std::optional<MappingInfo> mapping = mapping_at(data);
    ASSERT_TRUE(mapping);
    // Neighbouring anonymous mappings with the same flags may be merged with it by the kernel,
    // so the entry holds the whole room, at least.
    EXPECT_LE(mapping->start, start);
    EXPECT_GE(mapping->end, start + whole_pages);
    EXPECT_EQ(mapping->permissions, "rw-p");
    if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        EXPECT_NE(mapping->vm_flags.find(" hg "), std::string::npos) << mapping->vm_flags;
    }
    EXPECT_NE(mapping->vm_flags.find(" dc "), std::string::npos) << mapping->vm_flags;

    unmap_large_pages(data, bytes);
    const std::optional<MappingInfo> after = mapping_at(data);
    const std::optional<MappingInfo> last_byte_after =
        mapping_at(static_cast<const char*>(data) + whole_pages - 1);
    EXPECT_FALSE(after) << std::hex << after->start << "-" << after->end;
    EXPECT_FALSE(last_byte_after);
}

TEST(LargePagesEnd, IsGoneWhenGivenBackAndTheStartStays) {
    void* data = map_large_pages(7 * mb);
    ASSERT_NE(data, nullptr);
    auto* const start = static_cast<unsigned char*>(data);
    std::memset(data, 0x5A, 7 * mb);
    unmap_large_pages(start + 4 * mb, 3 * mb);
    EXPECT_FALSE(mapping_at(start + 4 * mb));
    EXPECT_FALSE(mapping_at(start + 6 * mb));
    ASSERT_TRUE(mapping_at(start + 4 * mb - 1));
    EXPECT_EQ(start[4 * mb - 1], 0x5A);
    unmap_large_pages(data, 4 * mb);
    EXPECT_FALSE(mapping_at(start));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargePages,
                         ::testing::Values(std::size_t{1}, 2 * mb, 2 * mb + 1, 7 * mb));

}  // namespace
}  // namespace velmora::platform
