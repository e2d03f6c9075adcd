/*
 * Hands out byte buffers from 2 MB pages of the LargePages given to set_large_pages when a buffer
 * spans at least one such page and mapping succeeds, and from malloc otherwise.
 * ready_large_buffers maps buffers ahead into a shared list, from which the constructor takes the
 * smallest that fits; pages_ tells release whether to unmap or free.
 */
#include "velmora/core/midi/midi_large_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace velmora {
namespace {

// Null until set_large_pages stores one; while it is null, every buffer comes from the heap and
// ready_large_buffers makes none.
std::atomic<LargePages*> handed_pages{nullptr};

}  // namespace

void set_large_pages(LargePages* pages) {
    handed_pages.store(pages);
}

}  // namespace velmora

namespace velmora::midi_detail {
namespace {

// The smallest buffer that asks for 2 MB pages: one page.
constexpr std::size_t large_page_bytes = std::size_t{2} << 20;

// The smallest page that systems back memory with: one write in each backs them all.
constexpr std::size_t small_page_bytes = 4096;

std::size_t whole_large_pages(std::size_t bytes) {
    // Rounds up to whole large pages: 3 MB becomes 4 MB, two pages.
    return (bytes + large_page_bytes - 1) / large_page_bytes * large_page_bytes;
}

// The buffers made ahead that no LargeBuffer has taken yet. Never destroyed: a buffer kept at
// the process's end needs no giving back, and the large pages may be gone by then.
std::mutex ready_mutex;
std::vector<LargeBuffer>& ready_buffers() {
    static auto* const buffers = new std::vector<LargeBuffer>();
    return *buffers;
}

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) {
    // A ready buffer may be larger than asked for; mapped_bytes_ then holds its own size, not
    // `bytes`.
    if (bytes >= large_page_bytes && take_ready(bytes)) {
        return;
    }
    if (LargePages* pages = handed_pages.load(); pages != nullptr && bytes >= large_page_bytes) {
        data_ = pages->map(bytes);
        if (data_ != nullptr) {
            pages_ = pages;
            mapped_bytes_ = bytes;
            return;
        }
    }
    // Asks for at least one byte, so a null result means failure even for a zero-byte buffer.
    data_ = std::malloc(bytes > 0 ? bytes : 1);
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
}

LargeBuffer::~LargeBuffer() {
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      pages_(std::exchange(other.pages_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        pages_ = std::exchange(other.pages_, nullptr);
        mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    }
    return *this;
}

void LargeBuffer::keep_first(std::size_t bytes) {
    // With 6 MB mapped, keep_first(3 MB) keeps 4 MB and unmaps the last 2 MB; keep_first(0) still
    // keeps one page.
    const std::size_t kept = whole_large_pages(std::max<std::size_t>(bytes, 1));
    if (pages_ == nullptr || kept >= mapped_bytes_) {
        return;
    }
    pages_->unmap(static_cast<unsigned char*>(data_) + kept, mapped_bytes_ - kept);
    mapped_bytes_ = kept;
}

bool LargeBuffer::take_ready(std::size_t bytes) {
    std::lock_guard lock(ready_mutex);
    std::vector<LargeBuffer>& ready = ready_buffers();
    auto smallest = ready.end();
    // Best fit: given ready buffers of 4 and 8 MB, a 3 MB request takes the 4 MB one; among equal
    // sizes, the first one found wins.
    for (auto buffer = ready.begin(); buffer != ready.end(); ++buffer) {
        if (buffer->mapped_bytes_ >= bytes &&
            (smallest == ready.end() || buffer->mapped_bytes_ < smallest->mapped_bytes_)) {
            smallest = buffer;
        }
    }
    if (smallest == ready.end()) {
        return false;
    }
    *this = std::move(*smallest);
    ready.erase(smallest);
    return true;
}

void LargeBuffer::release() noexcept {
    if (pages_ != nullptr) {
        pages_->unmap(data_, mapped_bytes_);
        pages_ = nullptr;
        mapped_bytes_ = 0;
    } else {
        std::free(data_);
    }
    data_ = nullptr;
}

void ready_large_buffers(const std::vector<ReadyBufferSize>& sizes) {
    // Buffers from an earlier call are given back first, even when no pages are set.
    give_back_ready_buffers();
    LargePages* pages = handed_pages.load();
    if (pages == nullptr) {
        return;
    }
    std::vector<LargeBuffer> made;
    for (const ReadyBufferSize& size : sizes) {
        if (size.bytes < large_page_bytes) {
            continue;  // the heap serves it, and keeps what it frees
        }
        LargeBuffer buffer;
        buffer.data_ = pages->map(size.bytes);
        if (buffer.data_ == nullptr) {
            continue;
        }
        buffer.pages_ = pages;
        buffer.mapped_bytes_ = size.bytes;
        // Writing one byte per 4096 through a volatile pointer, which the compiler must keep,
        // makes the system back the first `written` bytes now rather than at first use.
        auto* const bytes = static_cast<volatile unsigned char*>(buffer.data_);
        for (std::size_t at = 0; at < std::min(size.written, size.bytes); at += small_page_bytes) {
            bytes[at] = 0;
        }
        made.push_back(std::move(buffer));
    }
    std::lock_guard lock(ready_mutex);
    ready_buffers() = std::move(made);
}

void give_back_ready_buffers() {
    std::vector<LargeBuffer> given_back;
    {
        std::lock_guard lock(ready_mutex);
        // The buffers leave the list under the lock, but they are released when given_back goes
        // out of scope, after the lock is let go.
        given_back.swap(ready_buffers());
    }
}

}  // namespace velmora::midi_detail
