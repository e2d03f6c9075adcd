#include "play_thread.h"

#include <exception>

#include "console_text.h"
#include "play_sequence.h"
#include "settings.h"

PlayThread::PlayThread(QObject* parent) : QThread(parent) {
    velmora::read_configure();
}

PlayThread::~PlayThread() {
    end_play_now();
    wait();
}

void PlayThread::stop_play() {
    playFlag.store(false);
}

void PlayThread::set_file_path(const QString& path) {
    file_path = path;
    // A forced end of the previous play must not reach this one.
    end_request_.clear();
}

void PlayThread::end_play_now() {
    end_request_.request();
}

void PlayThread::run() {
    velmora::ThreadForm form{playFlag, [this](const std::string& text) {
                                 emit playSignal(QString::fromStdString(text));
                             }};
    try {
        velmora::play_sequence(file_path.toStdString(), end_request_, &form);
    } catch (const std::exception& failure) {
        std::string text = std::string("ERR:") + failure.what();
        end_request_.unless_requested([&] {
            velmora::print_line(text);
            emit playSignal(QString::fromStdString(text));
        });
    }
}
