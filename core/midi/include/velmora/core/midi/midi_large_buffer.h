// Memory for the reader's large buffers, the file's bytes and its messages: left
// uninitialised, and on 2 MB pages where the program hands in a way to them.
#pragma once

#include <cstddef>

namespace velmora {

// The system's 2 MB pages, handed to the reader by the program's main.
class LargePages {
public:
    virtual ~LargePages() = default;
    // Memory for `bytes` bytes on 2 MB pages, or null where the system has none.
    virtual void* map(std::size_t bytes) = 0;
    // Gives back what map gave, with the same `bytes`.
    virtual void unmap(void* data, std::size_t bytes) = 0;
};

// Hands `pages` to the reader for the rest of the process; null takes them back. Hand them in
// before any file is read: a buffer gives its pages back to the pages that gave them.
void set_large_pages(LargePages* pages);

}  // namespace velmora

namespace velmora::midi_detail {

// Memory for `bytes` bytes, taken once and given back when the buffer goes. A buffer of 2 MB or
// more asks the large pages handed in (set_large_pages) for 2 MB pages, so that filling a file
// of a million notes takes a handful of first-touch page faults where 4 KB pages take
// thousands; without them, or where they give none, it comes from the heap. Either way the
// system backs only the pages that are written.
class LargeBuffer {
public:
    LargeBuffer() = default;
    // Throws std::bad_alloc when the system has no memory for it.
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
    LargePages* pages_ = nullptr;   // the pages that gave data_, null for heap memory
    std::size_t mapped_bytes_ = 0;  // the bytes asked of pages_
};

}  // namespace velmora::midi_detail
