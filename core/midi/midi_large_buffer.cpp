#include "velmora/core/midi/midi_large_buffer.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "velmora/core/system/system_hooks.h"

namespace velmora::midi_detail {
namespace {

// The smallest buffer that asks for 2 MB pages: one page.
constexpr std::size_t large_page_bytes = std::size_t{2} << 20;

// Room on 2 MB pages from the system, or null where it offers none.
void* map_large_pages(std::size_t bytes) {
    if (!system_hooks_installed() || !system_hooks().map_large_pages ||
        !system_hooks().unmap_large_pages) {
        return nullptr;
    }
    return system_hooks().map_large_pages(bytes);
}

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) {
    if (bytes >= large_page_bytes) {
        data_ = map_large_pages(bytes);
        if (data_ != nullptr) {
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
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    }
    return *this;
}

void LargeBuffer::release() noexcept {
    if (mapped_bytes_ > 0) {
        system_hooks().unmap_large_pages(data_, mapped_bytes_);
        mapped_bytes_ = 0;
    } else {
        std::free(data_);
    }
    data_ = nullptr;
}

}  // namespace velmora::midi_detail
