// The focus facility under a real X server: which top-level window and which program it names
// for a focus set by another client, and that its watch hears each move of the focus.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "velmora/platform/focus.h"
#include "xcb_owners.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using platform::FocusedWindow;
using platform::FocusWatch;

// A bound on every wait in this file: focus() and SeenFocus::wait_for give up after it, so a case
// that goes wrong fails or throws instead of hanging the run.
constexpr auto generous = 10s;

// Interns with only_if_exists 0, so the server makes the atom when it is new; a null reply means
// the request failed, and the name goes into the exception.
xcb_atom_t atom_named(xcb_connection_t* connection, const char* name) {
    platform::x11::XcbPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    if (!reply) {
        throw std::runtime_error(std::string("cannot intern ") + name);
    }
    return reply->atom;
}

// A client of the display, standing for one program: it makes windows and moves the focus.
class Program {
public:
    // A null display name makes xcb take the display from DISPLAY; the root is that of the first
    // screen in the setup.
    Program() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_.get())) {
            throw std::runtime_error("cannot connect to the X display");
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    xcb_connection_t* connection() const { return connection_.get(); }
    xcb_window_t root() const { return root_; }

    // A mapped window at (x, 0) under `parent` (the root when none), with _NET_WM_PID when
    // `pid` is given.
    xcb_window_t open_window(std::optional<std::uint32_t> pid = {}, xcb_window_t parent = XCB_NONE,
                             std::int16_t x = 0) {
        xcb_window_t window = xcb_generate_id(connection());
        // Every window is 100 by 100 with no border, so windows opened at x 0 and x 200 do not
        // overlap, which the pointer test needs.
        xcb_create_window(connection(), XCB_COPY_FROM_PARENT, window,
                          parent == XCB_NONE ? root_ : parent, x, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The pid goes on before the map, so the window never shows unnamed to a watcher.
        if (pid) {
            set_cardinal(window, "_NET_WM_PID", *pid);
        }
        xcb_map_window(connection(), window);
        // The round trip makes creation, property and map done at the server before the caller
        // focuses the window.
        sync();
        return window;
    }

    // Makes no round trip of its own; the next sync, or the reply that focus() waits for, makes
    // the change take effect before anything is read.
    void set_cardinal(xcb_window_t window, const char* property, std::uint32_t value) {
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window,
                            atom_named(connection(), property), XCB_ATOM_CARDINAL, 32, 1, &value);
    }

    void set_window_property(xcb_window_t window, const char* property, xcb_window_t value) {
        xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window,
                            atom_named(connection(), property), XCB_ATOM_WINDOW, 32, 1, &value);
        sync();
    }

    void delete_property(xcb_window_t window, const char* property) {
        xcb_delete_property(connection(), window, atom_named(connection(), property));
        sync();
    }

    void reparent(xcb_window_t window, xcb_window_t parent) {
        xcb_reparent_window(connection(), window, parent, 0, 0);
        // Mapped again so the client stays viewable inside the frame and can still take the focus.
        xcb_map_window(connection(), window);
        sync();
    }

    // Moves the input focus to `window` (a window, XCB_NONE or PointerRoot) and waits until the
    // server says it is there. A window just mapped is viewable only once the map is through.
    void focus(xcb_window_t window) {
        const auto deadline = std::chrono::steady_clock::now() + generous;
        for (;;) {
            // Revert-to None. Setting the focus to a window that is not yet viewable fails at the
            // server, so the loop sets it again every 10 ms until the reply names the window; the
            // reply is read on the same connection, so it reflects the request just sent.
            xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
            platform::x11::XcbPointer<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(
                connection(), xcb_get_input_focus(connection()), nullptr));
            if (focus && focus->focus == window) {
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the focus did not move within 10 s");
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    void warp_pointer(xcb_window_t window) {
        // Puts the pointer at (50, 50) of the window, inside its 100 by 100 area, whatever window
        // it was over before.
        xcb_warp_pointer(connection(), XCB_NONE, window, 0, 0, 0, 0, 50, 50);
        sync();
    }

private:
    // A request with a reply, whose answer is dropped: the reply arrives only once every earlier
    // request on this connection has been handled.
    void sync() {
        platform::x11::XcbPointer<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    }

    platform::x11::XcbConnection connection_;
    xcb_window_t root_ = XCB_NONE;
};

// What the watch's callbacks saw, each asking the focus as a play would.
class SeenFocus {
public:
    // Only the latest focus is kept; the notify comes after the lock is released, so a waiter
    // wakes without blocking on it.
    void record(const FocusedWindow& window) {
        {
            std::lock_guard lock(mutex_);
            last_ = window.window;
        }
        changed_.notify_all();
    }

    // True once a callback has seen `window` with the focus.
    bool wait_for(std::uint64_t window) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, generous, [&] { return last_ == window; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // 0 is XCB_NONE, the value a FocusedWindow has when no window holds the focus.
    std::uint64_t last_ = 0;
};

class FocusX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset or empty DISPLAY skips every test of this fixture rather than failing it.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "needs an X display; DISPLAY is not set";
        }
        // The callback may come before open() has returned the watch.
        auto opened = FocusWatch::open([this] {
            FocusWatch* watch = opened_watch_.load();
            if (watch == nullptr) {
                return;
            }
            if (auto focused = watch->focused_window(); focused.ok()) {
                seen_.record(*focused);
            }
        });
        ASSERT_TRUE(opened.ok()) << opened.reason();
        watch_ = std::move(*opened);
        opened_watch_ = watch_.get();
    }

    // A failed query is already reported by the EXPECT; the empty FocusedWindow lets the test go
    // on to its own checks.
    FocusedWindow focused() {
        auto focused = watch_->focused_window();
        EXPECT_TRUE(focused.ok()) << focused.reason();
        return focused.ok() ? *focused : FocusedWindow{};
    }

    SeenFocus seen_;
    std::atomic<FocusWatch*> opened_watch_{nullptr};
    std::unique_ptr<FocusWatch> watch_;
};

TEST_F(FocusX11, FocusIsNamedByTheTopLevelWindowAroundIt) {
    Program game;
    // The pid is set only on the top window, so a 4242 for the child or grandchild shows it was
    // read from the top-level window around them.
    const xcb_window_t top = game.open_window(4242);
    const xcb_window_t child = game.open_window({}, top);
    const xcb_window_t grandchild = game.open_window({}, child);
    for (xcb_window_t focus : {top, child, grandchild}) {
        game.focus(focus);
        FocusedWindow window = focused();
        EXPECT_EQ(window.window, top) << "focus on " << focus;
        EXPECT_EQ(window.process, 4242U) << "focus on " << focus;
    }
    game.focus(XCB_NONE);
    EXPECT_EQ(focused().window, 0U) << "no window gets the keys with the focus None";
}

TEST_F(FocusX11, PointerRootFocusIsTheWindowUnderThePointer) {
    Program game;
    Program other;
    const xcb_window_t left = game.open_window({}, XCB_NONE, 0);
    const xcb_window_t right = other.open_window({}, XCB_NONE, 200);
    // With PointerRoot the focus follows the pointer; moving right, left, right checks both
    // directions of a change.
    game.focus(XCB_INPUT_FOCUS_POINTER_ROOT);
    for (xcb_window_t under_pointer : {right, left, right}) {
        game.warp_pointer(under_pointer);
        EXPECT_EQ(focused().window, under_pointer);
    }
}

TEST_F(FocusX11, WindowsOfOneProgramAreToldFromOthersByProcessOrClient) {
    Program game;
    Program same_process;
    Program other;
    const xcb_window_t main_window = game.open_window(1001);
    struct Case {
        const char* name;
        xcb_window_t window;
        bool same;
    };
    // Of the five windows, only the one opened by `same_process` carries the pid without being
    // `game`'s own client, so its case is the one that relies on the matching pid rather than on
    // the client.
    const Case cases[] = {
        {"the same window", main_window, true},
        {"a second window of the same client, without a pid", game.open_window(), true},
        {"a window of another client of the same process", same_process.open_window(1001), true},
        {"a window of another process", other.open_window(2002), false},
        {"a window of another client that names no process", other.open_window(), false},
    };
    game.focus(main_window);
    const FocusedWindow game_window = focused();
    for (const Case& each : cases) {
        game.focus(each.window);
        EXPECT_EQ(platform::same_program(game_window, focused()), each.same) << each.name;
    }
    EXPECT_FALSE(platform::same_program(game_window, FocusedWindow{})) << "no window";
}

TEST_F(FocusX11, WindowInAWindowManagersFrameIsNamedByTheFrameAndOwnedByTheClient) {
    Program window_manager;
    Program game;
    // The frame has pid 7 and the client 4242, so the expected 4242 shows the process comes from
    // the client even when the window named is the frame.
    const xcb_window_t frame = window_manager.open_window(7);
    const xcb_window_t client = game.open_window(4242);
    window_manager.reparent(client, frame);
    struct Case {
        const char* name;
        xcb_window_t focus;
        bool client_has_wm_state;
        bool active_window_set;
    };
    const Case cases[] = {
        {"focus on the client", client, false, false},
        {"focus on the frame, the client with WM_STATE", frame, true, false},
        {"focus on the frame, the client named active", frame, false, true},
    };
    for (const Case& each : cases) {
        if (each.client_has_wm_state) {
            window_manager.set_cardinal(client, "WM_STATE", 1);
        }
        if (each.active_window_set) {
            window_manager.set_window_property(window_manager.root(), "_NET_ACTIVE_WINDOW", client);
        }
        window_manager.focus(each.focus);
        FocusedWindow window = focused();
        EXPECT_EQ(window.window, frame) << each.name;
        EXPECT_EQ(window.process, 4242U) << each.name;
        // Both properties are removed after each case, so the next case sees only what it sets;
        // removing a property that is absent has no effect in X.
        window_manager.delete_property(client, "WM_STATE");
        window_manager.delete_property(window_manager.root(), "_NET_ACTIVE_WINDOW");
    }
}

TEST_F(FocusX11, WatchHearsEveryMoveOfTheFocusBetweenPrograms) {
    Program game;
    Program chat;
    const xcb_window_t game_top = game.open_window(1);
    const xcb_window_t game_child = game.open_window({}, game_top);
    const xcb_window_t chat_top = chat.open_window(2);
    struct Target {
        xcb_window_t focus;
        xcb_window_t top;
    };
    const Target targets[] = {{game_top, game_top}, {game_child, game_top}, {chat_top, chat_top}};
    // A fixed seed gives the same sequence of moves on each run.
    std::mt19937 random(26);
    xcb_window_t last_top = XCB_NONE;
    for (int move = 0; move < 60; ++move) {
        const Target& target = targets[random() % std::size(targets)];
        if (target.top == last_top) {
            continue;  // a move inside one top-level window is no move of the program's focus
        }
        // The chat window is focused through the game's connection; the focus is global, so which
        // client sets it does not matter here.
        game.focus(target.focus);
        EXPECT_TRUE(seen_.wait_for(target.top))
            << "move " << move << " to window " << target.focus << " was not heard";
        last_top = target.top;
    }
}

TEST_F(FocusX11, WatchHearsTheFocusGoToAWindowMadeAfterItStarted) {
    Program late;
    // Each round opens a new window after the watch started, so the watch has to hear about
    // windows it never saw at open.
    for (int round = 0; round < 10; ++round) {
        const xcb_window_t window = late.open_window();
        late.focus(window);
        EXPECT_TRUE(seen_.wait_for(window)) << "round " << round;
    }
}

TEST(FocusWithoutDisplay, UnsetDisplayIsNamed) {
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display == nullptr ? "" : display;
    ::unsetenv("DISPLAY");
    auto opened = FocusWatch::open([] {});
    // DISPLAY is restored before any assertion, so a failing ASSERT cannot leave it unset for the
    // tests that run after this one.
    if (!kept.empty()) {
        ::setenv("DISPLAY", kept.c_str(), 1);
    }
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.reason(), "无法连接 X 显示服务器（DISPLAY 未设置）");
}

}  // namespace
}  // namespace velmora
