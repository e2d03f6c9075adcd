#include "velmora/platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace velmora::platform {
namespace {

constexpr std::size_t large_page_bytes = std::size_t{2} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

// A private anonymous mapping that starts on a 2 MB boundary, advised to take 2 MB pages. Only
// whole, aligned 2 MB ranges can take such a page, so the mapping is made one page longer and
// trimmed to fit.
void* map_large_pages(std::size_t bytes) {
    const std::size_t mapped_bytes = round_up(bytes, large_page_bytes);
    const std::size_t padded = mapped_bytes + large_page_bytes;
    void* mapped =
        ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = round_up(start, large_page_bytes);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const std::size_t tail = start + padded - (aligned + mapped_bytes);
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + mapped_bytes), tail);
    }
    // A kernel without transparent huge pages refuses the advice; 4 KB pages serve then.
    ::madvise(reinterpret_cast<void*>(aligned), mapped_bytes, MADV_HUGEPAGE);
    // Left out of forked processes: the key release watcher, forked once and living as long as
    // we do, would otherwise keep these pages alive after we give them back.
    ::madvise(reinterpret_cast<void*>(aligned), mapped_bytes, MADV_DONTFORK);
    return reinterpret_cast<void*>(aligned);
}

void unmap_large_pages(void* data, std::size_t bytes) {
    ::munmap(data, round_up(bytes, large_page_bytes));
}

}  // namespace velmora::platform
