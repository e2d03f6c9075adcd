// What a Windows user does to the window edition from outside its process, for its tests
// under Wine:
//   window_probe size TITLE SECONDS   waits for a visible top-level window named TITLE and
//                                     prints its client area as "WxH"
//   window_probe box-text SECONDS     waits for the warning box "警告", copies its text with
//                                     Ctrl+C (as Windows' message boxes allow), prints it and
//                                     closes the box with Enter
//   window_probe chord                types Ctrl+Shift+G through SendInput
//   window_probe key TITLE VK         brings TITLE to the front and types the virtual key VK
//   window_probe close TITLE          asks TITLE to close, as its frame's close button does
//   window_probe hold-chord SECONDS   registers Ctrl+Shift+G itself, prints "held", and keeps
//                                     it for SECONDS
//   window_probe dpi TITLE SECONDS    waits for TITLE and prints "system D window D awareness A":
//                                     the system's dpi, the window's, and its DPI awareness
//                                     (0 none, 1 the system's, 2 per monitor)
// It is DPI-aware itself, so that sizes are in the display's pixels at every scale.
// Exit status 0 when it did what was asked, 1 when the window did not come, 2 on misuse.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::wstring wide_from_utf8(const std::string& utf8) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string utf8_from_wide(const std::wstring& wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

// The visible top-level window named `title`, waited for up to `limit`; nullptr if none came.
HWND wait_for_window(const std::wstring& title, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        HWND window = FindWindowW(nullptr, title.c_str());
        if (window != nullptr && IsWindowVisible(window)) {
            return window;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(50ms);
    }
}

void send_keys(const std::vector<WORD>& downs) {
    std::vector<INPUT> inputs;
    for (WORD key : downs) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        inputs.push_back(input);
    }
    for (auto key = downs.rbegin(); key != downs.rend(); ++key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(*key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void bring_to_front(HWND window) {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    std::this_thread::sleep_for(300ms);
}

std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

int print_size(const std::wstring& title, std::chrono::seconds limit) {
    HWND window = wait_for_window(title, limit);
    if (window == nullptr) {
        return 1;
    }
    RECT client{};
    GetClientRect(window, &client);
    std::printf("%ldx%ld\n", client.right - client.left, client.bottom - client.top);
    return 0;
}

int print_box_text(std::chrono::seconds limit) {
    HWND box = wait_for_window(L"警告", limit);
    if (box == nullptr) {
        return 1;
    }
    // The box may take a moment to take keys after it appears.
    std::wstring text;
    for (int attempt = 0; attempt < 20 && text.find(L"警告") == std::wstring::npos; ++attempt) {
        bring_to_front(box);
        send_keys({VK_CONTROL, 'C'});
        std::this_thread::sleep_for(200ms);
        text = clipboard_text();
    }
    std::fputs(utf8_from_wide(text).c_str(), stdout);
    std::fflush(stdout);
    bring_to_front(box);
    send_keys({VK_RETURN});
    return text.empty() ? 1 : 0;
}

// Functions of Windows 10 (1607) that MinGW declares only for newer targets: looked up.
using GetWindowDpiAwarenessContextFunction = HANDLE(WINAPI*)(HWND);
using GetAwarenessFromDpiAwarenessContextFunction = int(WINAPI*)(HANDLE);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

int print_dpi(const std::wstring& title, std::chrono::seconds limit) {
    HWND window = wait_for_window(title, limit);
    if (window == nullptr) {
        return 1;
    }
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto context_of = reinterpret_cast<GetWindowDpiAwarenessContextFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    auto awareness_of = reinterpret_cast<GetAwarenessFromDpiAwarenessContextFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    auto dpi_of = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    if (context_of == nullptr || awareness_of == nullptr || dpi_of == nullptr) {
        std::fputs("the system lacks the DPI functions of Windows 10\n", stderr);
        return 1;
    }
    HDC screen = GetDC(nullptr);
    int system_dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    std::printf("system %d window %u awareness %d\n", system_dpi, dpi_of(window),
                awareness_of(context_of(window)));
    return 0;
}

int hold_chord(std::chrono::seconds limit) {
    if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'G')) {
        std::fprintf(stderr, "RegisterHotKey failed: %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    std::this_thread::sleep_for(limit);
    UnregisterHotKey(nullptr, 1);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Otherwise Windows gives a program that is not DPI-aware the sizes of other programs'
    // windows as they would be at 100 %.
    SetProcessDPIAware();
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(utf8_from_wide(argv[i]));
    }
    auto seconds = [](const std::string& text) {
        return std::chrono::seconds(std::atoi(text.c_str()));
    };
    if (args.size() == 3 && args[0] == "size") {
        return print_size(wide_from_utf8(args[1]), seconds(args[2]));
    }
    if (args.size() == 2 && args[0] == "box-text") {
        return print_box_text(seconds(args[1]));
    }
    if (args.size() == 1 && args[0] == "chord") {
        send_keys({VK_CONTROL, VK_SHIFT, 'G'});
        return 0;
    }
    if (args.size() == 3 && args[0] == "key") {
        HWND window = wait_for_window(wide_from_utf8(args[1]), 10s);
        if (window == nullptr) {
            return 1;
        }
        bring_to_front(window);
        send_keys({static_cast<WORD>(std::strtoul(args[2].c_str(), nullptr, 0))});
        return 0;
    }
    if (args.size() == 2 && args[0] == "close") {
        HWND window = wait_for_window(wide_from_utf8(args[1]), 10s);
        if (window == nullptr) {
            return 1;
        }
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (args.size() == 3 && args[0] == "dpi") {
        return print_dpi(wide_from_utf8(args[1]), seconds(args[2]));
    }
    if (args.size() == 2 && args[0] == "hold-chord") {
        return hold_chord(seconds(args[1]));
    }
    std::fputs("usage: window_probe size|box-text|chord|key|close|hold-chord|dpi ...\n", stderr);
    return 2;
}
