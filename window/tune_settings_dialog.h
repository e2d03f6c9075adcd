// "本曲设置…": one tune's own settings (its tracks, channels, transposition, speed, repeats and
// frame_ms), shown as they stand for the tune and saved into configure.json's "tunes", where
// the next play of the tune finds them.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/settings/tune_choices.h"

class TuneSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The settings of the tune `name` of midi/, with its tracks as --check counts them; a file
    // that cannot be read leaves the tracks' list empty and says why.
    explicit TuneSettingsDialog(const QString& name, QWidget* parent = nullptr);

    // The tune's choices as the dialog's fields stand: those that differ from the settings in
    // force for every tune. Tracks or channels all ticked choose nothing, unless the settings
    // for every tune choose some: then the whole list.
    velmora::TuneChoices choices() const;

    // Saves choices() into configure.json and the settings in force, then closes the dialog;
    // a choice that takes no note, or a file that cannot be written, is told and nothing saved.
    void accept() override;

private:
    // The rows of the file's tracks, ticked as the tune's settings choose them.
    void build_tracks();
    void build_channels();
    // The fields of transpose, speed_percent, repeat_count and frame_ms, in `form`.
    void build_numbers(QFormLayout& form);
    // "建议移调 …" with its button, for the settings in force for the tune.
    QWidget* build_suggestion();
    // The ticked rows of `list`, numbered from 1; nothing when every row is ticked.
    static std::optional<std::vector<int>> ticked(const QListWidget& list);
    // The list of `key` for the tune: `chosen`, or the whole list of `count` when that is
    // nothing and the settings for every tune choose some; nothing when it is theirs.
    std::optional<std::vector<int>> list_choice(std::string_view key,
                                                const std::optional<std::vector<int>>& chosen,
                                                int count) const;

    std::string name_;
    std::optional<velmora::MidiFile> file_;    // nothing when it cannot be read
    velmora::ConfigureRecord for_every_tune_;  // configure without "tunes"
    velmora::ConfigureRecord in_force_;        // with the tune's own choices in place
    QListWidget* tracks_ = nullptr;
    QListWidget* channels_ = nullptr;
    QSpinBox* transpose_ = nullptr;
    QSpinBox* speed_ = nullptr;
    QSpinBox* repeats_ = nullptr;
    QSpinBox* frame_ = nullptr;
    QLabel* suggestion_ = nullptr;
    QLabel* problem_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
