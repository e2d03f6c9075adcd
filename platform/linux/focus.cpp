// The focus on X11. Key events reach the input focus (GetInputFocus), so that is what is
// asked; it is taken up to its top-level window, the child of the root. Who made the window is
// read from its client window, as a window manager's frame holds one: the window with WM_STATE
// on the way up or below the top, else the root's _NET_ACTIVE_WINDOW when it lies inside,
// else the first window on the way up with _NET_WM_PID, else the top-level window itself.
//
// The core protocol sends FocusIn and FocusOut only to the windows between the old and the
// new focus, never to their common ancestor: the watch selects them on every child of the
// root, new ones as they are created, and the root's property changes for _NET_ACTIVE_WINDOW.
// The asking and the watching use a connection each, so that a reply waited for on one thread
// never takes the other's events off the socket.
#include "velmora/platform/focus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xcb_owners.h"
#include "xcb_texts.h"

namespace velmora::platform {
namespace {

using x11::XcbConnection;
using x11::XcbPointer;

// A top-level window nests its focus a few windows deep at most; a longer chain is a broken
// tree.
constexpr int deepest_window_nesting = 64;

// How deep below its frame a window manager puts the client window (ICCCM's WM_STATE is
// looked for as far down).
constexpr int frame_nesting = 3;

struct Atoms {
    xcb_atom_t net_wm_pid = XCB_NONE;
    xcb_atom_t wm_state = XCB_NONE;
    xcb_atom_t net_active_window = XCB_NONE;
};

struct Display {
    XcbConnection connection;
    xcb_window_t root = XCB_NONE;
};

system_types::Result<Display> connect_to_display() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return system_types::Failure{x11::cannot_connect_text(display, 0)};
    }
    int screen_number = 0;
    XcbConnection connection(xcb_connect(nullptr, &screen_number));
    if (int code = xcb_connection_has_error(connection.get())) {
        return system_types::Failure{x11::cannot_connect_text(display, code)};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    xcb_window_t root = screens.data->root;
    return Display{std::move(connection), root};
}

Atoms intern_atoms(xcb_connection_t* connection) {
    auto intern = [connection](const char* name) {
        return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    };
    xcb_intern_atom_cookie_t cookies[] = {intern("_NET_WM_PID"), intern("WM_STATE"),
                                          intern("_NET_ACTIVE_WINDOW")};
    xcb_atom_t atoms[3] = {XCB_NONE, XCB_NONE, XCB_NONE};
    for (int i = 0; i < 3; ++i) {
        XcbPointer<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : XCB_NONE;
    }
    return {atoms[0], atoms[1], atoms[2]};
}

std::string window_text(xcb_window_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", window);
    return text;
}

}  // namespace

struct FocusWatch::Impl {
    ~Impl();

    system_types::Result<FocusedWindow> focused_window();
    system_types::Result<FocusedWindow> resolve(xcb_window_t focus);
    system_types::Result<std::vector<xcb_window_t>> path_to_top(xcb_window_t window);
    xcb_window_t client_window(const std::vector<xcb_window_t>& path);
    xcb_window_t first_with(const std::vector<xcb_window_t>& windows, xcb_atom_t property);
    std::vector<xcb_window_t> windows_below(xcb_window_t top);
    xcb_window_t active_window_inside(xcb_window_t top);
    std::uint64_t process_of(xcb_window_t window);

    system_types::Outcome start_watching();
    void watch();
    bool handle_event(const xcb_generic_event_t& event);
    void select_focus_events(xcb_window_t window);

    // The asking side, under its mutex: the focus last resolved, and the watch's count of
    // changes when it was.
    std::mutex asking_mutex;
    Display asking;
    Atoms atoms;
    std::uint32_t resource_id_mask = 0;
    bool resolved_valid = false;
    xcb_window_t resolved_focus = XCB_NONE;
    std::uint64_t resolved_generation = 0;
    FocusedWindow resolved;

    // Bumped by the watch on every change of the windows that could change what a focus
    // resolves to.
    std::atomic<std::uint64_t> generation{0};

    // The watching side, touched only by its thread once started.
    Display watching;
    FocusChangeCallback on_change;
    int wake_read = -1;
    int wake_write = -1;
    std::thread thread;
};

FocusWatch::Impl::~Impl() {
    if (thread.joinable()) {
        const char byte = 0;
        // The pipe is empty but for this byte; a failed write leaves nothing to do about it.
        (void)!::write(wake_write, &byte, 1);
        thread.join();
    }
    if (wake_read >= 0) {
        ::close(wake_read);
        ::close(wake_write);
    }
}

system_types::Result<FocusedWindow> FocusWatch::Impl::focused_window() {
    std::lock_guard lock(asking_mutex);
    xcb_connection_t* connection = asking.connection.get();
    xcb_generic_error_t* raw_error = nullptr;
    XcbPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), &raw_error));
    XcbPointer<xcb_generic_error_t> error(raw_error);
    if (!focus) {
        if (int code = xcb_connection_has_error(connection)) {
            return system_types::Failure{"无法查询输入焦点：" + x11::connection_error_text(code)};
        }
        return system_types::Failure{"无法查询输入焦点：" +
                                     (error ? x11::x_error_text(*error) : "没有回复")};
    }
    const std::uint64_t now = generation.load(std::memory_order_acquire);
    if (resolved_valid && focus->focus == resolved_focus && now == resolved_generation) {
        return resolved;
    }
    system_types::Result<FocusedWindow> window = resolve(focus->focus);
    if (window.ok()) {
        window->input_focus = focus->focus;
    }
    // The window under the pointer can change without a word to the watch: never kept.
    const bool follows_pointer =
        focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == asking.root;
    resolved_valid = window.ok() && !follows_pointer;
    if (resolved_valid) {
        resolved_focus = focus->focus;
        resolved_generation = now;
        resolved = *window;
    }
    return window;
}

system_types::Result<FocusedWindow> FocusWatch::Impl::resolve(xcb_window_t focus) {
    xcb_connection_t* connection = asking.connection.get();
    if (focus == XCB_NONE) {
        return FocusedWindow{};
    }
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == asking.root) {
        // The keys go to the window under the pointer.
        XcbPointer<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
            connection, xcb_query_pointer(connection, asking.root), nullptr));
        if (!pointer || pointer->child == XCB_NONE) {
            return FocusedWindow{};
        }
        focus = pointer->child;
    }
    system_types::Result<std::vector<xcb_window_t>> path = path_to_top(focus);
    if (!path.ok()) {
        return path.failure();
    }
    const xcb_window_t client = client_window(*path);
    return FocusedWindow{path->back(), process_of(client), client & ~resource_id_mask};
}

system_types::Result<std::vector<xcb_window_t>> FocusWatch::Impl::path_to_top(xcb_window_t window) {
    xcb_connection_t* connection = asking.connection.get();
    std::vector<xcb_window_t> path;
    for (int depth = 0; depth < deepest_window_nesting; ++depth) {
        path.push_back(window);
        xcb_generic_error_t* raw_error = nullptr;
        XcbPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &raw_error));
        XcbPointer<xcb_generic_error_t> error(raw_error);
        if (!tree) {
            return system_types::Failure{"无法查询窗口 " + window_text(window) + " 的上级窗口：" +
                                         (error ? x11::x_error_text(*error) : "没有回复")};
        }
        if (tree->parent == tree->root || tree->parent == XCB_NONE) {
            return path;
        }
        window = tree->parent;
    }
    return system_types::Failure{"窗口 " + window_text(path.front()) + " 的上级窗口超过 " +
                                 std::to_string(deepest_window_nesting) + " 层"};
}

// The first of `windows` that has `property`; XCB_NONE when none has it.
xcb_window_t FocusWatch::Impl::first_with(const std::vector<xcb_window_t>& windows,
                                          xcb_atom_t property) {
    xcb_connection_t* connection = asking.connection.get();
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t window : windows) {
        cookies.push_back(
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    xcb_window_t found = XCB_NONE;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        XcbPointer<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, cookies[i], nullptr));
        if (found == XCB_NONE && reply && reply->type != XCB_NONE) {
            found = windows[i];
        }
    }
    return found;
}

// The windows below `top`, level by level, down to the depth at which frames hold clients.
std::vector<xcb_window_t> FocusWatch::Impl::windows_below(xcb_window_t top) {
    xcb_connection_t* connection = asking.connection.get();
    std::vector<xcb_window_t> below;
    std::vector<xcb_window_t> level = {top};
    for (int depth = 0; depth < frame_nesting && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t window : level) {
            cookies.push_back(xcb_query_tree(connection, window));
        }
        std::vector<xcb_window_t> next;
        for (xcb_query_tree_cookie_t cookie : cookies) {
            XcbPointer<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, cookie, nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children,
                            children + xcb_query_tree_children_length(tree.get()));
            }
        }
        below.insert(below.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return below;
}

// The root's _NET_ACTIVE_WINDOW when it lies inside `top`; XCB_NONE otherwise.
xcb_window_t FocusWatch::Impl::active_window_inside(xcb_window_t top) {
    xcb_connection_t* connection = asking.connection.get();
    XcbPointer<xcb_get_property_reply_t> active(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, asking.root, atoms.net_active_window,
                                                XCB_ATOM_WINDOW, 0, 1),
                               nullptr));
    if (!active || active->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(active.get()) != 4) {
        return XCB_NONE;
    }
    const xcb_window_t named =
        *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    if (named == XCB_NONE) {
        return XCB_NONE;
    }
    system_types::Result<std::vector<xcb_window_t>> named_path = path_to_top(named);
    return named_path.ok() && named_path->back() == top ? named : XCB_NONE;
}

xcb_window_t FocusWatch::Impl::client_window(const std::vector<xcb_window_t>& path) {
    const xcb_window_t top = path.back();
    if (xcb_window_t found = first_with(path, atoms.wm_state)) {
        return found;
    }
    if (xcb_window_t found = first_with(windows_below(top), atoms.wm_state)) {
        return found;
    }
    if (xcb_window_t found = active_window_inside(top)) {
        return found;
    }
    if (xcb_window_t found = first_with(path, atoms.net_wm_pid)) {
        return found;
    }
    return top;
}

std::uint64_t FocusWatch::Impl::process_of(xcb_window_t window) {
    xcb_connection_t* connection = asking.connection.get();
    XcbPointer<xcb_get_property_reply_t> pid(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atoms.net_wm_pid, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!pid || pid->type != XCB_ATOM_CARDINAL || xcb_get_property_value_length(pid.get()) != 4) {
        return 0;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
}

system_types::Outcome FocusWatch::Impl::start_watching() {
    xcb_connection_t* connection = watching.connection.get();
    const std::uint32_t root_events[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                         XCB_EVENT_MASK_PROPERTY_CHANGE |
                                         XCB_EVENT_MASK_FOCUS_CHANGE};
    XcbPointer<xcb_generic_error_t> refused(xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, watching.root,
                                                         XCB_CW_EVENT_MASK, root_events)));
    if (refused) {
        return system_types::Failure{"无法监听根窗口的变化：" + x11::x_error_text(*refused)};
    }
    XcbPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, watching.root), nullptr));
    if (!tree) {
        return system_types::Failure{"无法列出根窗口的子窗口"};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        select_focus_events(children[i]);
    }
    xcb_flush(connection);

    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return system_types::Failure{std::string("无法创建焦点监视线程的唤醒管道：") +
                                     std::strerror(errno)};
    }
    wake_read = pipe_ends[0];
    wake_write = pipe_ends[1];
    thread = std::thread([this] { watch(); });
    return {};
}

// A window that is gone by now gives an error event, which the watch passes over.
void FocusWatch::Impl::select_focus_events(xcb_window_t window) {
    const std::uint32_t events[] = {XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_change_window_attributes(watching.connection.get(), window, XCB_CW_EVENT_MASK, events);
}

void FocusWatch::Impl::watch() {
    xcb_connection_t* connection = watching.connection.get();
    while (!xcb_connection_has_error(connection)) {
        // A flush can read events off the socket into XCB's queue: it comes before the queue
        // is emptied, never between that and the wait.
        xcb_flush(connection);
        bool changed = false;
        while (XcbPointer<xcb_generic_event_t> event = x11::poll_for_event(connection)) {
            changed = handle_event(*event) || changed;
        }
        if (changed) {
            // The new windows' FocusIn and FocusOut are selected before the callback asks for
            // the focus, so that no move after its question goes unheard.
            XcbPointer<xcb_get_input_focus_reply_t> selected(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            generation.fetch_add(1, std::memory_order_release);
            on_change();
            continue;  // the round trip may have queued more events
        }
        pollfd waits[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake_read, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (waits[1].revents != 0) {
            return;
        }
    }
}

// True for an event after which the focus may resolve to another window.
bool FocusWatch::Impl::handle_event(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            if (created.parent == watching.root) {
                select_focus_events(created.window);
            }
            return true;
        }
        case XCB_PROPERTY_NOTIFY:
            return reinterpret_cast<const xcb_property_notify_event_t&>(event).atom ==
                   atoms.net_active_window;
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
        case XCB_REPARENT_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
            return true;
        default:
            return false;
    }
}

system_types::Result<std::unique_ptr<FocusWatch>> FocusWatch::open(FocusChangeCallback on_change) {
    auto impl = std::make_unique<Impl>();
    system_types::Result<Display> asking = connect_to_display();
    if (!asking.ok()) {
        return asking.failure();
    }
    system_types::Result<Display> watching = connect_to_display();
    if (!watching.ok()) {
        return watching.failure();
    }
    impl->asking = std::move(*asking);
    impl->watching = std::move(*watching);
    impl->atoms = intern_atoms(impl->asking.connection.get());
    impl->resource_id_mask = xcb_get_setup(impl->asking.connection.get())->resource_id_mask;
    impl->on_change = std::move(on_change);
    system_types::Outcome watching_started = impl->start_watching();
    if (!watching_started.ok()) {
        return system_types::Failure{watching_started.reason()};
    }
    return std::make_unique<FocusWatch>(std::move(impl));
}

FocusWatch::FocusWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FocusWatch::~FocusWatch() = default;

system_types::Result<FocusedWindow> FocusWatch::focused_window() {
    return impl_->focused_window();
}

}  // namespace velmora::platform
