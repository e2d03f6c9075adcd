#include "velmora/core/midi/midi_large_buffer.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

namespace velmora {
namespace {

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

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) {
    if (LargePages* pages = handed_pages.load(); pages != nullptr && bytes >= large_page_bytes) {
        data_ = pages->map(bytes);
        if (data_ != nullptr) {
            pages_ = pages;
            mapped_bytes_ = bytes;
            return;
        }
    }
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

}  // namespace velmora::midi_detail
