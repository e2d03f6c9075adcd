#include "live_play_thread.h"

#include <exception>

#include "live_input_opening.h"
#include "velmora/core/text/console_text.h"
#include "window_report.h"

#include <algorithm>

LivePlayThread::LivePlayThread(QObject* parent) : QThread(parent) {}

LivePlayThread::~LivePlayThread() {
    end_play_now();
    wait();
    close_input();
}

std::vector<std::string> LivePlayThread::input_names() {
    velmora::system_types::Result<std::vector<std::string>> names =
        velmora::platform::midi_input_names();
    return names.ok() ? *names : std::vector<std::string>{};
}

QString LivePlayThread::entry_text() const {
    std::string name = input_in_use();
    return QStringLiteral("MIDI 键盘：") +
           QString::fromStdString(name.empty() ? "没有找到 MIDI 输入设备" : name);
}

void LivePlayThread::choose_input(const std::string& name) {
    chosen_input_ = name;
}

std::string LivePlayThread::input_in_use() const {
    std::vector<std::string> names = input_names();
    if (std::find(names.begin(), names.end(), chosen_input_) != names.end()) {
        return chosen_input_;
    }
    return names.empty() ? std::string() : names.front();
}

velmora::system_types::Outcome LivePlayThread::start_live() {
    close_input();
    inbox_ = std::make_unique<velmora::LiveInbox>();
    std::vector<std::string> names = input_names();
    auto chosen = std::find(names.begin(), names.end(), chosen_input_);
    std::size_t number =
        chosen == names.end() ? 0 : static_cast<std::size_t>(chosen - names.begin());
    velmora::system_types::Result<std::unique_ptr<velmora::platform::MidiInput>> opened =
        velmora::open_live_input(number, *inbox_);
    if (!opened.ok()) {
        return opened.failure();
    }
    input_ = std::move(*opened);
    input_name_ = input_->name();
    // A forced end of the previous play must not reach this one.
    end_request_.clear();
    start();
    return {};
}

void LivePlayThread::stop_play() {
    end_request_.request_graceful_stop();
}

void LivePlayThread::end_play_now() {
    end_request_.request();
}

void LivePlayThread::close_input() {
    input_.reset();
}

void LivePlayThread::pause_play() {
    pause_presses_.press();
}

void LivePlayThread::run() {
    WindowReport report([this](const QString& text) { emit playSignal(text); });
    velmora::LiveOptions options = velmora::live_options_in_force();
    options.pause = &pause_presses_;
    try {
        if (velmora::live_play(*inbox_, end_request_, report, options) ==
            velmora::LiveEnd::input_lost) {
            std::string text = "MIDI 输入设备已断开：" + input_name_;
            velmora::print_line(text);
            emit playSignal(QString::fromStdString(text));
        }
    } catch (const std::exception& failure) {
        std::string text = std::string("ERR:") + failure.what();
        velmora::print_line(text);
        emit playSignal(QString::fromStdString(text));
    }
}
