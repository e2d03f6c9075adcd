// Memory for the reader's large buffers, the file's bytes and its messages: left
// uninitialised, and on 2 MB pages where the program hands in a way to them.
#pragma once

#include <cstddef>
#include <vector>

namespace velmora {

// The system's 2 MB pages, handed to the reader by the program's main.
class LargePages {
public:
    virtual ~LargePages() = default;
    // Memory for `bytes` bytes on 2 MB pages, or null where the system has none.
    virtual void* map(std::size_t bytes) = 0;
    // Gives back `bytes` bytes from `data` on of what map gave: all of it, with the `bytes` that
    // map was asked for, or its end from a 2 MB page boundary on.
    virtual void unmap(void* data, std::size_t bytes) = 0;
};

// Hands `pages` to the reader for the rest of the process; null takes them back. Hand them in
// before any file is read: a buffer gives its pages back to the pages that gave them.
void set_large_pages(LargePages* pages);

}  // namespace velmora

namespace velmora::midi_detail {

// A buffer to make ahead of time: `bytes` long, of which the first `written` bytes are written
// then, so that the system has backed those pages before the buffer is needed.
struct ReadyBufferSize {
    std::size_t bytes;
    std::size_t written;
};

// Memory for `bytes` bytes, taken once and given back when the buffer goes. A buffer of 2 MB or
// more takes one made ahead where one is large enough (ready_large_buffers), or else asks the
// large pages handed in (set_large_pages) for 2 MB pages, so that filling a file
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

    // Gives back to the system the whole 2 MB pages beyond the first `bytes` bytes, which the
    // buffer's owner will not use: pages written ahead of time (see ready_large_buffers) hold
    // memory until then. Heap memory is kept whole.
    void keep_first(std::size_t bytes);

private:
    friend void ready_large_buffers(const std::vector<ReadyBufferSize>& sizes);
    // Takes over the smallest ready buffer of at least `bytes` bytes; false when none is.
    bool take_ready(std::size_t bytes);
    void release() noexcept;

    void* data_ = nullptr;
    LargePages* pages_ = nullptr;   // the pages that gave data_, null for heap memory
    std::size_t mapped_bytes_ = 0;  // the bytes asked of pages_
};

// Makes buffers of `sizes` ahead on the 2 MB pages handed in (none without them) and keeps
// them, in place of any kept before: a later LargeBuffer of 2 MB or more takes the smallest
// kept one that is large enough, pages already written. Fresh memory is backed by the system
// at its first write, and on a virtual machine that handed free memory back to its host that
// write waits for the host as well: done while the program waits for the user, it is not
// waited for when a file has been chosen.
void ready_large_buffers(const std::vector<ReadyBufferSize>& sizes);

// Gives back the buffers that ready_large_buffers made and no LargeBuffer took.
void give_back_ready_buffers();

}  // namespace velmora::midi_detail
