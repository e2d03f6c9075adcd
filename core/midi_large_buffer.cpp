#include "midi_large_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora::midi_detail {
namespace {

#if defined(__linux__)
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// A private anonymous mapping of `bytes` (a multiple of 2 MB) that starts on a 2 MB boundary,
// advised to take 2 MB pages; null when the system gives no mapping. Only whole, aligned 2 MB
// ranges can take such a page, so the mapping is made one page longer and trimmed to fit.
void* map_huge_page_aligned(std::size_t bytes) {
    const std::size_t padded = bytes + huge_page_bytes;
    void* mapped =
        ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = round_up(start, huge_page_bytes);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const std::size_t tail = start + padded - (aligned + bytes);
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    }
    // A kernel without transparent huge pages refuses the advice; 4 KB pages serve then.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
#endif

}  // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= huge_page_bytes) {
        const std::size_t mapped_bytes = round_up(bytes, huge_page_bytes);
        data_ = map_huge_page_aligned(mapped_bytes);
        if (data_ == nullptr) {
            throw std::bad_alloc();
        }
        mapped_bytes_ = mapped_bytes;
        return;
    }
#endif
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
#if defined(__linux__)
    if (mapped_bytes_ > 0) {
        ::munmap(data_, mapped_bytes_);
        data_ = nullptr;
        mapped_bytes_ = 0;
        return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
}

}  // namespace velmora::midi_detail
