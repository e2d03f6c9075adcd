#include "xcb_texts.h"

#include <iterator>

namespace velmora::platform::x11 {

std::string connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "连接失败或已断开（套接字或管道错误）";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "服务器不支持所需的扩展";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "内存不足";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "请求过长";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "DISPLAY 的值无法解析";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "显示服务器没有这个屏幕";
        default:
            return "连接已关闭（XCB 错误 " + std::to_string(code) + "）";
    }
}

std::string cannot_connect_text(const char* display, int code) {
    if (display == nullptr || *display == '\0') {
        return "无法连接 X 显示服务器（DISPLAY 未设置）";
    }
    return std::string("无法连接 X 显示服务器（DISPLAY=") + display + "）：" +
           connection_error_text(code);
}

std::string x_error_text(const xcb_generic_error_t& error) {
    static const char* const names[] = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
    };
    std::string name = error.error_code < std::size(names) ? names[error.error_code] : "未知错误";
    return "X 错误 " + name + "（错误码 " + std::to_string(error.error_code) + "）";
}

}  // namespace velmora::platform::x11
