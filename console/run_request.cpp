#include "run_request.h"

#include "check_report.h"
#include "key_sheet_output.h"
#include "live_input.h"
#include "menu_loop.h"
#include "play_option.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/console_text.h"

namespace velmora {
namespace {

// The settings of a report, a key sheet or a play of one file, read without the dialogue;
// false after printing why they could not be.
bool load_option_settings() {
    try {
        load_configure_quietly();
    } catch (const SettingsError& failure) {
        print_error_line(failure.what());
        return false;
    }
    return true;
}

// Each request run, giving the exit status.
struct RequestRunner {
    int operator()(const MenuRequest&) const { console_main(); }
    int operator()(const HelpRequest&) const { return print_usage(); }
    int operator()(const PortsRequest&) const { return run_ports(); }
    int operator()(const CheckRequest& check) const {
        return load_option_settings() ? run_check(check.files, check.players) : 1;
    }
    int operator()(const KeysRequest& keys) const {
        return load_option_settings() ? run_keys(keys.path, keys.start_at) : 1;
    }
    int operator()(const PlayRequest& play) const {
        return load_option_settings() ? run_play(play.path, play.start_at, play.at_time_of_day) : 1;
    }
    int operator()(const LiveRequest& live) const { return run_live(live.input_number); }
    int operator()(const UsageError& error) const { return usage_failure(error); }
};

}  // namespace

int run_request(const ConsoleRequest& request) {
    return std::visit(RequestRunner{}, request);
}

}  // namespace velmora
