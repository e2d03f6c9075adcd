// What the X server or the XCB connection said, in the words the user reads, for the key
// layer and the hotkey alike.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace velmora::platform::x11 {

// Why a connection failed or broke, from xcb_connection_has_error's code.
std::string connection_error_text(int code);

// "无法连接 X 显示服务器（DISPLAY=:0）：<why>": the connection to the display could not be made.
std::string cannot_connect_text(const char* display, int code);

// An X error reply, by its name and code: "X 错误 BadAccess（错误码 10）".
std::string x_error_text(const xcb_generic_error_t& error);

}  // namespace velmora::platform::x11
