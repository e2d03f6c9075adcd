// The reader's large buffers: which of them ask the system for 2 MB pages, that each mapping
// is given back once with the size it was asked for, however the buffers are moved, and that
// the heap serves where the system has no such pages; the buffers made and written ahead while
// the program waits for a choice, which the reader's buffers take, and the end of a buffer that
// its owner does not use given back.
#include "velmora/core/midi/midi_large_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "smf_bytes.h"
#include "velmora/core/midi/midi_file.h"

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
// heap, filled with `unwritten` so that writes show, and every call is written down. With
// `gives_pages` false it has none to give, as on Windows.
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
        if (data != nullptr) {
            std::memset(data, unwritten, bytes);
        }
        mapped.push_back({data, bytes});
        return data;
    }
    // The heap frees a mapping whole, with its first byte; the end of one is only written down.
    void unmap(void* data, std::size_t bytes) override {
        unmapped.push_back({data, bytes});
        if (std::any_of(mapped.begin(), mapped.end(),
                        [data](const Mapping& mapping) { return mapping.data == data; })) {
            std::free(data);
        }
    }

    static constexpr unsigned char unwritten = 0xA5;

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

// The offsets of `bytes` that still hold what the pages were filled with, in 4 KB steps.
std::vector<std::size_t> unwritten_steps(const void* data, std::size_t bytes) {
    std::vector<std::size_t> steps;
    for (std::size_t at = 0; at < bytes; at += 4096) {
        if (static_cast<const unsigned char*>(data)[at] == RecordedLargePages::unwritten) {
            steps.push_back(at);
        }
    }
    return steps;
}

TEST(ReadyLargeBuffers, AreWrittenAheadAndTakenSmallestFirstByBuffersThatFit) {
    RecordedLargePages pages(true);
    // One too small to ask for pages, one written in part, one written whole.
    ready_large_buffers({{mb, mb}, {6 * mb, 3 * mb}, {3 * mb, 3 * mb}});
    ASSERT_EQ(pages.mapped.size(), 2U);
    const Mapping part = pages.mapped[0];
    const Mapping whole = pages.mapped[1];
    EXPECT_EQ(part.bytes, 6 * mb);
    EXPECT_EQ(whole.bytes, 3 * mb);
    EXPECT_EQ(unwritten_steps(part.data, 3 * mb), std::vector<std::size_t>{});
    EXPECT_EQ(unwritten_steps(part.data, 6 * mb).front(), 3 * mb);
    EXPECT_EQ(unwritten_steps(whole.data, 3 * mb), std::vector<std::size_t>{});
    {
        LargeBuffer larger_than_any(7 * mb);
        LargeBuffer fits_both(2 * mb);
        LargeBuffer fits_the_larger(3 * mb);
        EXPECT_EQ(pages.mapped.size(), 3U);  // only the one that none fitted
        EXPECT_EQ(fits_both.data(), whole.data);
        EXPECT_EQ(fits_the_larger.data(), part.data);
        EXPECT_TRUE(pages.unmapped.empty());
    }
    // Each is given back by its new owner with the size it was made with.
    EXPECT_EQ(pages.unmapped, (std::vector<Mapping>{part, whole, pages.mapped[2]}));
}

TEST(ReadyLargeBuffers, ThatNoBufferTookAreGivenBackByTheNextReadyingOrOnRequest) {
    RecordedLargePages pages(true);
    ready_large_buffers({{2 * mb, 2 * mb}});
    ready_large_buffers({{4 * mb, 0}});
    EXPECT_EQ(pages.unmapped, std::vector<Mapping>{pages.mapped[0]});
    give_back_ready_buffers();
    EXPECT_EQ(pages.unmapped, pages.mapped);
    LargeBuffer after(2 * mb);
    EXPECT_EQ(after.data(), pages.mapped.back().data);
    EXPECT_EQ(pages.mapped.size(), 3U);
}

TEST(ReadyLargeBuffers, AreNotMadeWithoutPagesFromTheSystemAndHeapMemoryIsKeptWhole) {
    RecordedLargePages pages(false);
    ready_large_buffers({{4 * mb, 4 * mb}});
    LargeBuffer buffer(4 * mb);
    ASSERT_NE(buffer.data(), nullptr);
    buffer.keep_first(0);
    std::memset(buffer.data(), 0, 4 * mb);
    EXPECT_TRUE(pages.unmapped.empty());
}

TEST(LargeBufferEnd, IsGivenBackFromTheFirstWholePageBeyondTheBytesKept) {
    RecordedLargePages pages(true);
    {
        LargeBuffer buffer(9 * mb);
        buffer.keep_first(3 * mb);
        auto* const start = static_cast<unsigned char*>(buffer.data());
        ASSERT_EQ(pages.unmapped.size(), 1U);
        EXPECT_EQ(pages.unmapped[0], (Mapping{start + 4 * mb, 5 * mb}));
        buffer.keep_first(4 * mb);  // nothing more beyond it
        buffer.keep_first(0);       // the first page stays
        EXPECT_EQ(pages.unmapped.back(), (Mapping{start + 2 * mb, 2 * mb}));
    }
    EXPECT_EQ(pages.unmapped.back(), (Mapping{pages.mapped[0].data, 2 * mb}));
    EXPECT_EQ(pages.unmapped.size(), 3U);
}

// A file of 750,000 note-ons of 4 bytes each, 3 MB: its messages take 6 MB of the 12 MB that a
// file of its size may need.
std::filesystem::path write_file_of_notes(const std::filesystem::path& folder) {
    std::string events;
    for (int i = 0; i < 750000; ++i) {
        events += testing::note_on(0, 60 + i % 12);
    }
    const std::filesystem::path path = folder / "notes.mid";
    std::ofstream(path, std::ios::binary) << testing::smf({testing::track({events})}, 0);
    return path;
}

TEST(ReadyLargeBuffers, TheReaderTakesTheMemoryWrittenAheadForItAndKeepsOnlyWhatItsMessagesUse) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir());
    const std::filesystem::path path = write_file_of_notes(folder);
    const std::uintmax_t file_bytes = std::filesystem::file_size(path);
    RecordedLargePages pages(true);
    MidiFile::ready_memory_for(file_bytes);
    ASSERT_EQ(pages.mapped.size(), 2U);
    const Mapping file_room = pages.mapped[0];
    const Mapping message_room = pages.mapped[1];
    EXPECT_EQ(file_room.bytes, file_bytes);
    EXPECT_EQ(message_room.bytes, file_bytes / 2 * 8);
    // The file whole, and the messages of a tune of 3-byte note events.
    EXPECT_TRUE(unwritten_steps(file_room.data, file_room.bytes).empty());
    EXPECT_EQ(unwritten_steps(message_room.data, message_room.bytes).front(),
              (file_bytes / 3 * 8 + 4095) / 4096 * 4096);
    {
        const MidiFile file = MidiFile::open(path);
        EXPECT_EQ(file.tracks()[0].size(), 750001U);  // the end of track with the notes
        EXPECT_EQ(pages.mapped.size(), 2U);           // nothing more asked of the system
        auto* const messages = static_cast<unsigned char*>(message_room.data);
        // The file's bytes once read, and the messages from the first page beyond them.
        EXPECT_EQ(
            pages.unmapped,
            (std::vector<Mapping>{{messages + 6 * mb, message_room.bytes - 6 * mb}, file_room}));
    }
    EXPECT_EQ(pages.unmapped.back(), (Mapping{message_room.data, 6 * mb}));
    std::filesystem::remove(path);
}

TEST(ReadyLargeBuffers, ThatTheReaderLeftAreGivenBackWhenItHasReadOrFailed) {
    RecordedLargePages pages(true);
    MidiFile::ready_memory_for(std::uintmax_t{8} * mb);
    ASSERT_EQ(pages.mapped.size(), 2U);
    EXPECT_THROW(MidiFile::open(std::filesystem::path(::testing::TempDir()) / "none.mid"),
                 MidiFileError);
    EXPECT_EQ(pages.unmapped, pages.mapped);
}

}  // namespace
}  // namespace velmora::midi_detail
