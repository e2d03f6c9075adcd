// The reader's large buffers: which of them ask the system for 2 MB pages, that each mapping
// is given back once with the size it was asked for, however the buffers are moved, and that
// the heap serves where the system has no such pages.
#include "velmora/core/midi/midi_large_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::midi_detail {
namespace {

constexpr std::size_t mb = std::size_t{1} << 20;

struct Mapping {
    void* data;
    std::size_t bytes;
    bool operator==(const Mapping& other) const {
        return data == other.data && bytes == other.bytes;
    }
};

// The system's 2 MB pages, handed to the reader for the test's life: mappings come from the
// heap and every call is written down. With `gives_pages` false it has none to give, as on
// Windows.
class RecordedLargePages final : public LargePages {
public:
    explicit RecordedLargePages(bool gives_pages) : gives_pages_(gives_pages) {
        set_large_pages(this);
    }
    ~RecordedLargePages() override { set_large_pages(nullptr); }
    RecordedLargePages(const RecordedLargePages&) = delete;
    RecordedLargePages& operator=(const RecordedLargePages&) = delete;

    void* map(std::size_t bytes) override {
        void* data = gives_pages_ ? std::malloc(bytes) : nullptr;
        mapped.push_back({data, bytes});
        return data;
    }
    void unmap(void* data, std::size_t bytes) override {
        unmapped.push_back({data, bytes});
        std::free(data);
    }

    std::vector<Mapping> mapped;
    std::vector<Mapping> unmapped;

private:
    bool gives_pages_;
};

struct BufferCase {
    std::string name;
    std::size_t bytes;
    bool gives_pages;
    bool asks_for_pages;  // whether the buffer goes to the system at all
};

void PrintTo(const BufferCase& c, std::ostream* out) {
    *out << c.name;
}

class LargeBufferMemory : public ::testing::TestWithParam<BufferCase> {};

TEST_P(LargeBufferMemory, TakesPagesFromTheSystemOnlyFromTwoMegabytesAndGivesThemBackOnce) {
    const BufferCase& c = GetParam();
    RecordedLargePages pages(c.gives_pages);
    {
        LargeBuffer buffer(c.bytes);
        ASSERT_NE(buffer.data(), nullptr);
        // Every byte asked for is there to write and read back, pages or heap.
        std::memset(buffer.data(), 0x5A, c.bytes);
        if (c.bytes > 0) {
            EXPECT_EQ(static_cast<unsigned char*>(buffer.data())[c.bytes - 1], 0x5A);
        }
        if (c.asks_for_pages) {
            ASSERT_EQ(pages.mapped.size(), 1U);
            EXPECT_EQ(pages.mapped[0].bytes, c.bytes);
            EXPECT_EQ(buffer.data() == pages.mapped[0].data, c.gives_pages);
        } else {
            EXPECT_TRUE(pages.mapped.empty());
        }
    }
    if (c.asks_for_pages && c.gives_pages) {
        EXPECT_EQ(pages.unmapped, pages.mapped);
    } else {
        EXPECT_TRUE(pages.unmapped.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeBufferMemory,
    ::testing::Values(BufferCase{"Empty", 0, true, false},
                      BufferCase{"JustUnderTwoMegabytes", 2 * mb - 1, true, false},
                      BufferCase{"TwoMegabytes", 2 * mb, true, true},
                      BufferCase{"FiveMegabytesAndAByte", 5 * mb + 1, true, true},
                      BufferCase{"NoPagesFromTheSystem", 3 * mb, false, true}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return info.param.name; });

TEST(LargeBufferMemory, MovedBuffersGiveEachMappingBackOnceByItsLastOwner) {
    RecordedLargePages pages(true);
    {
        LargeBuffer first(2 * mb);
        LargeBuffer second(4 * mb);
        LargeBuffer small(16);
        LargeBuffer taken(std::move(first));
        EXPECT_EQ(first.data(), nullptr);
        EXPECT_TRUE(pages.unmapped.empty());

        // The buffer moved over gives its own mapping back at once, and only that one.
        second = std::move(taken);
        ASSERT_EQ(pages.unmapped.size(), 1U);
        EXPECT_EQ(pages.unmapped[0], pages.mapped[1]);
        EXPECT_EQ(taken.data(), nullptr);

        // A mapping moved over heap memory frees that and stays mapped.
        small = std::move(second);
        EXPECT_EQ(small.data(), pages.mapped[0].data);
        EXPECT_EQ(pages.unmapped.size(), 1U);
    }
    EXPECT_EQ(pages.unmapped, (std::vector<Mapping>{pages.mapped[1], pages.mapped[0]}));
}

}  // namespace
}  // namespace velmora::midi_detail
