// The player thread of the window edition: one object for the window's life, started again
// for every play.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>

#include "end_request.h"

class PlayThread : public QThread {
    Q_OBJECT

public:
    // Reads the settings (read_configure) before it returns.
    explicit PlayThread(QObject* parent = nullptr);
    // Ends a running play at once and joins the thread.
    ~PlayThread() override;

    // Asks the running play to stop at its next check; returns at once.
    void stop_play();
    // The file that the next start plays; call only while the thread is not running.
    void set_file_path(const QString& path);
    // Ends the running play where it stands, in any wait: no further key event and no text.
    // The thread then finishes; wait() joins it.
    void end_play_now();

    std::atomic<bool> playFlag{false};

signals:
    void playSignal(const QString& msg);

protected:
    void run() override;

private:
    QString file_path;
    velmora::EndRequest end_request_;
};
