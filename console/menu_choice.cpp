/*
 * Lets a typed answer and a hotkey's tune race to make one choice. A detached thread reads one
 * console line each time wait_for_choice sets read_wanted, while choose_tune, on a hotkey's
 * thread, sets tune. Both meet under the Shared mutex and wake waiters through the one condition
 * variable. A line that was read after a tune had already won stays in answer for the next wait.
 */
#include "menu_choice.h"

#include <thread>
#include <utility>

#include "velmora/core/text/console_text.h"

namespace velmora {

void MenuChoice::read_answers(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->read_wanted; });
        }
        // The line is read without the lock held, so choose_tune and wait_for_choice are not held
        // up while no line comes.
        Answer answer = read_line();
        std::lock_guard lock(shared->mutex);
        shared->read_wanted = false;
        shared->answer.emplace(std::move(answer));
        shared->changed.notify_all();
    }
}

void MenuChoice::set_listed(std::size_t count) {
    std::lock_guard lock(shared_->mutex);
    shared_->listed = count;
}

bool MenuChoice::choose_tune(std::size_t index) {
    std::lock_guard lock(shared_->mutex);
    if (index >= shared_->listed) {
        return false;
    }
    shared_->tune = index;
    shared_->changed.notify_all();
    return true;
}

std::optional<std::size_t> MenuChoice::take_tune() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->tune, std::nullopt);
}

std::variant<std::size_t, MenuChoice::Answer> MenuChoice::wait_for_choice() {
    if (!reading_) {
        // The thread waits in the read of a line that may never come: it is left to the
        // process's end, holding the shared state alive.
        std::thread(read_answers, shared_).detach();
        reading_ = true;
    }
    std::unique_lock lock(shared_->mutex);
    // A read already asked for, or an answer kept from a wait that a tune won, is not asked for
    // again; asking twice would read a second line.
    if (!shared_->answer && !shared_->read_wanted) {
        shared_->read_wanted = true;
        shared_->changed.notify_all();
    }
    shared_->changed.wait(lock, [&] { return shared_->answer || shared_->tune; });
    if (shared_->tune) {
        return *std::exchange(shared_->tune, std::nullopt);
    }
    Answer answer = std::move(*shared_->answer);
    shared_->answer.reset();
    return answer;
}

}  // namespace velmora
