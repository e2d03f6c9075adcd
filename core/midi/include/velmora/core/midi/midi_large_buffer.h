// Memory for the reader's large buffers, the file's bytes and its messages: left
// uninitialised, and on 2 MB pages where the system offers them. Internal to the reader.
#pragma once

#include <cstddef>

namespace velmora::midi_detail {

// Room for `bytes` bytes, taken once and given back when the buffer goes. A buffer of 2 MB or
// more asks the system hooks for 2 MB pages (map_large_pages), so that filling a file of a
// million notes takes a handful of first-touch page faults where 4 KB pages take thousands;
// without them, or where they give none, it comes from the heap. Room that is never written is
// never given memory either way.
class LargeBuffer {
public:
    LargeBuffer() = default;
    // Throws std::bad_alloc when the system has no room.
    explicit LargeBuffer(std::size_t bytes);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    void* data() const { return data_; }

private:
    void release() noexcept;

    void* data_ = nullptr;
    std::size_t mapped_bytes_ = 0;  // the bytes asked of map_large_pages, 0 for heap memory
};

}  // namespace velmora::midi_detail
