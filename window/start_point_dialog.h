// "从…开始播放…": the moment of a tune to start its play at, asked with the tune's length shown.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <chrono>
#include <string>

class StartPointDialog : public QDialog {
    Q_OBJECT

public:
    // Asks for a moment of the tune `name`, which lasts `length` at the play's speed.
    StartPointDialog(const QString& name, std::chrono::nanoseconds length,
                     QWidget* parent = nullptr);

    // The moment typed, once exec() has given QDialog::Accepted.
    std::chrono::nanoseconds start_point() const { return start_point_; }

    // Takes the moment typed, or says below the field why it cannot be taken (no moment, or
    // one past the tune's end) and stays open.
    void accept() override;

    // How long the file at `path` plays under the settings in force, from its tick 0 to its last
    // message. Throws as a play does when the file cannot be read (std::exception, in Chinese).
    static std::chrono::nanoseconds length_of(const std::string& path);

private:
    std::chrono::nanoseconds length_;
    std::chrono::nanoseconds start_point_{0};
    QLineEdit* field_ = nullptr;
    QLabel* problem_ = nullptr;
};
