// Memory on 2 MB pages, for buffers that fill many of them: first touches of fresh memory take
// one page fault per page, a handful for megabytes where 4 KB pages take thousands.
#pragma once

#include <cstddef>

namespace velmora::platform {

// Private room for `bytes` bytes (rounded up to whole 2 MB pages), on a 2 MB boundary and
// asking for 2 MB pages (Linux: madvise MADV_HUGEPAGE, which a kernel without transparent huge
// pages refuses, and 4 KB pages serve then); room never written is given no memory. Null where
// the system gives no such room (Windows: always; the heap serves there). A process forked from
// ours does not get it.
void* map_large_pages(std::size_t bytes);

// Gives back `bytes` bytes from `data` on (rounded up to whole 2 MB pages) of room that
// map_large_pages gave: all of it, with the same `bytes`, or its end from a 2 MB boundary on.
void unmap_large_pages(void* data, std::size_t bytes);

}  // namespace velmora::platform
