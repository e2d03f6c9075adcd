#include "platform_hooks.h"

#include "velmora/core/system/system_hooks.h"
#include "velmora/platform/console_io.h"
#include "velmora/platform/file_replace.h"
#include "velmora/platform/key_input.h"
#include "velmora/platform/large_pages.h"
#include "velmora/platform/precise_timing.h"

namespace velmora {

void install_platform_hooks() {
    SystemHooks hooks;
    hooks.send_input = platform::send_input;
    hooks.open_key_input = platform::open_key_input;
    hooks.use_precise_timers_on_this_thread = platform::use_precise_timers_on_this_thread;
    hooks.make_precise_wait = platform::make_precise_wait;
    hooks.run_this_thread_ahead_of_ordinary_work = platform::run_this_thread_ahead_of_ordinary_work;
    hooks.keep_this_thread_ahead_of_ordinary_work = [] {
        return std::shared_ptr<void>(std::make_shared<platform::ThreadAheadOfOrdinaryWork>());
    };
    hooks.map_large_pages = platform::map_large_pages;
    hooks.unmap_large_pages = platform::unmap_large_pages;
    hooks.replace_file = platform::replace_file;
    hooks.write_stdout = platform::write_stdout;
    hooks.write_stderr = platform::write_stderr;
    hooks.read_stdin_line = platform::read_stdin_line;
    hooks.standard_streams_present = platform::standard_streams_present;
    hooks.set_interrupt_notice = platform::set_interrupt_notice;
    install_system_hooks(std::move(hooks));
}

}  // namespace velmora
