#include "velmora/platform/large_pages.h"

namespace velmora::platform {

// Windows gives large pages only to a process that holds the right to lock pages in memory,
// which no account has unless a policy grants it: the heap serves.
void* map_large_pages(std::size_t) {
    return nullptr;
}

void unmap_large_pages(void*, std::size_t) {}

}  // namespace velmora::platform
