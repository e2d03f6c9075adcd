#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "display_scaling.h"

namespace velmora {

namespace {

// The value of the last resource line "Xft.dpi:<tab>VALUE" in `resources`, read as Qt's X11
// plugin reads it (a number, whole or with a fraction as some desktops write it); 0 when there
// is none or it is no number.
double xft_dpi_of(const std::string& resources) {
    const std::string key = "Xft.dpi:\t";
    double dpi = 0;
    std::size_t line = 0;
    while (line < resources.size()) {
        std::size_t end = resources.find('\n', line);
        if (end == std::string::npos) {
            end = resources.size();
        }
        if (resources.compare(line, key.size(), key) == 0) {
            std::string value = resources.substr(line + key.size(), end - line - key.size());
            char* rest = nullptr;
            double read = std::strtod(value.c_str(), &rest);
            if (rest != value.c_str() &&
                value.find_first_not_of(" \t", rest - value.c_str()) == std::string::npos) {
                dpi = read;
            }
        }
        line = end + 1;
    }
    return dpi;
}

}  // namespace

bool desktop_sets_a_scale() {
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screen_number), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        // Qt says what is wrong with the display once it connects.
        return false;
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && screen.rem > 0; ++i) {
        xcb_screen_next(&screen);
    }
    if (screen.rem == 0) {
        return false;
    }
    // The root window's RESOURCE_MANAGER is where xrdb and the desktops put the resources:
    // the first 4 MB of them, more than any desktop writes.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(connection.get(), 0, screen.data->root, XCB_ATOM_RESOURCE_MANAGER,
                         XCB_ATOM_STRING, 0, 1 << 20);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr), &std::free);
    if (reply == nullptr || reply->format != 8) {
        return false;
    }
    std::string resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return xft_dpi_of(resources) > 0;
}

}  // namespace velmora
