// Owners of what XCB hands out: its replies, errors and events are malloc'd for the caller to
// free, and a connection, failed or not, is the caller's to disconnect.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velmora::platform::x11 {

struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};

// A reply, error or event of XCB's, freed when it goes out of scope.
template <typename T>
using XcbPointer = std::unique_ptr<T, XcbFree>;

// The next event already queued on `connection`, without waiting; null when there is none.
inline XcbPointer<xcb_generic_event_t> poll_for_event(xcb_connection_t* connection) {
    return XcbPointer<xcb_generic_event_t>(xcb_poll_for_event(connection));
}

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// A connection, disconnected when it goes out of scope.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

}  // namespace velmora::platform::x11
