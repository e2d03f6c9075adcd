// Live play for the window edition: a MIDI input (the first unless another is chosen) struck
// on the instrument on a thread of its own, started by a double-click on the list's MIDI
// keyboard entry and stopped like a tune.
#pragma once

#include <QString>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "velmora/core/play/live_play.h"
#include "velmora/core/timing/pause_presses.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/midi_input.h"

class LivePlayThread : public QThread {
    Q_OBJECT

public:
    explicit LivePlayThread(QObject* parent = nullptr);
    // Ends a running live play at once, joins the thread and closes the input.
    ~LivePlayThread() override;

    // The names of the system's MIDI inputs now, in their order; none when they cannot be
    // listed.
    static std::vector<std::string> input_names();

    // The text of the list's entry: "MIDI 键盘：" and the name of the input that a start
    // opens, as the system offers the inputs now.
    QString entry_text() const;
    // Makes the input `name` the one that the next starts open while the system offers it;
    // the first is opened when it does not.
    void choose_input(const std::string& name);
    // The name of the input that a start opens now; empty when there is none.
    std::string input_in_use() const;

    // Opens the input in use and starts live play on it; call only while the thread is not
    // running. Gives the reason when the input cannot be opened (nothing is started then).
    velmora::system_types::Outcome start_live();

    // Asks the running live play to stop at its next message; returns at once.
    void stop_play();
    // Ends the running live play where it stands, letting go of its keys; wait() joins it.
    void end_play_now();
    // Closes the input once the thread has ended.
    void close_input();
    // A press of the pause chord: mutes the running live play, or lets a muted one strike
    // again. Safe on any thread; with no live play running it does nothing.
    void pause_play();

signals:
    void playSignal(const QString& msg);

protected:
    void run() override;

private:
    std::unique_ptr<velmora::LiveInbox> inbox_;
    std::unique_ptr<velmora::platform::MidiInput> input_;
    std::string input_name_;
    std::string chosen_input_;
    velmora::StopRequest end_request_;
    velmora::PausePresses pause_presses_{end_request_};
};
