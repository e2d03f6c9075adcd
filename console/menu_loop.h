// The console edition: banner, settings, then the file menu for ever.
#pragma once

namespace velmora {

// Runs the console edition until the process is ended from outside.
[[noreturn]] void console_main();

}  // namespace velmora
