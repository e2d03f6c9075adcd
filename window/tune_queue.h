// The tunes that "从这首开始连续播放" plays one after another, and how far it has come.
#pragma once

#include <QString>
#include <QStringList>

class TuneQueue {
public:
    // The tunes of `names` from `first` (an index of it) to the last, in their order, or with
    // `first` at the head and the others in a random order when `shuffled`.
    void start(const QStringList& names, int first, bool shuffled);
    // Ends the list: nothing is due any more.
    void clear() { tunes_.clear(); }
    // Whether a list is being played.
    bool active() const { return !tunes_.isEmpty(); }
    // The tune due now; only while active.
    const QString& current() const { return tunes_.at(position_); }
    // Goes on to the next tune; gives false, and ends the list, after the last.
    bool advance();
    // "第 3 / 12 首": where the list stands; only while active.
    QString position_text() const;

private:
    QStringList tunes_;
    int position_ = 0;
};
