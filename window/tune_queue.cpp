/*
 * Holds a play list cut from a chosen start and steps through it by index, clearing itself after
 * the last tune.
 */
#include "tune_queue.h"

#include <algorithm>
#include <random>

void TuneQueue::start(const QStringList& names, int first, bool shuffled) {
    tunes_ = names.mid(first);
    position_ = 0;
    if (shuffled && tunes_.size() > 2) {
        std::mt19937 random(std::random_device{}());
        // Shuffling from begin() + 1 keeps the chosen tune first.
        std::shuffle(tunes_.begin() + 1, tunes_.end(), random);
    }
}

bool TuneQueue::advance() {
    if (position_ + 1 >= tunes_.size()) {
        clear();
        return false;
    }
    ++position_;
    return true;
}

QString TuneQueue::position_text() const {
    return QStringLiteral("第 %1 / %2 首").arg(position_ + 1).arg(tunes_.size());
}
