// The choice of a tune with tune_hotkeys: the tune of a hotkey, or at the menu the answer to
// the prompt, read on a thread of its own so that a tune's hotkey can choose while it waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "velmora/system_types/console_line.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

class MenuChoice {
public:
    using Answer = system_types::Result<system_types::ConsoleLine>;

    MenuChoice() = default;
    MenuChoice(const MenuChoice&) = delete;
    MenuChoice& operator=(const MenuChoice&) = delete;

    // The number of tunes listed by the menu last; a hotkey beyond them chooses nothing.
    void set_listed(std::size_t count);

    // A hotkey's choice of the listing's tune `index` (from 0); safe on any thread. Gives
    // whether the listing has that tune.
    bool choose_tune(std::size_t index);

    // The tune chosen by a hotkey and not yet taken, and forgets it.
    std::optional<std::size_t> take_tune();

    // Waits for the answer to the prompt (read now, or read already while a hotkey had
    // chosen before it) or for a hotkey's tune, whichever comes first; gives the tune's index
    // or the answer. The first call starts the reading thread; it reads only while this asks
    // for an answer, so a line typed during a play answers the next prompt, as without
    // hotkeys. Only one thread calls this.
    std::variant<std::size_t, Answer> wait_for_choice();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool read_wanted = false;
        std::optional<Answer> answer;
        std::optional<std::size_t> tune;
        std::size_t listed = 0;
    };

    // The reading thread's loop: one line each time a read is wanted.
    static void read_answers(const std::shared_ptr<Shared>& shared);

    bool reading_ = false;  // the reading thread has been started
    // Shared with the reading thread, which may outlive this object while it waits for a line.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace velmora
