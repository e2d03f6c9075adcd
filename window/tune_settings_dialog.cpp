/*
 * Builds and validates one tune's own settings dialog. The constructor reads two records, the
 * settings for every tune and those in force for this tune, and tries to open the tune's MIDI
 * file. It then fills the track list, channel list, number boxes and transpose suggestion from the
 * record in force. The track rows and the suggestion need the file, so an unreadable file leaves
 * both blank. choices() reduces the fields to what differs from the every-tune record, and
 * accept() checks that result before saving it and closing.
 */
#include "tune_settings_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <numeric>

#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/report/tune_fit.h"
#include "velmora/core/settings/settings_values.h"

namespace {

// Bit c of a channel mask stands for the channel shown as c + 1.
constexpr int channel_count = 16;

// The label of setting `key` in the settings printout.
QString tip_of(std::string_view key) {
    // The key must be in the settings table, since the found entry is dereferenced without a
    // check.
    const std::string_view tip = velmora::find_configure_attr(key)->get_tip;
    return QString::fromUtf8(tip.data(), static_cast<int>(tip.size()));
}

// The channels of `mask` (bit c for channel c from 0), numbered from 1: "1、10".
QString channels_text(std::uint16_t mask) {
    QStringList channels;
    for (int channel = 0; channel < channel_count; ++channel) {
        // For example, mask 0x0201 has bits 0 and 9 set and gives "1、10".
        if ((mask >> channel & 1U) != 0) {
            channels.append(QString::number(channel + 1));
        }
    }
    return channels.join(QStringLiteral("、"));
}

// A track's row as --check counts it: "音轨 2「Melody」：音符 3 个，声道 1、2".
QString track_text(std::size_t index, const velmora::TrackCount& track) {
    QString text = QStringLiteral("音轨 %1").arg(index + 1);
    if (!track.name.empty()) {
        text += QStringLiteral("「%1」").arg(QString::fromStdString(track.name));
    }
    // An empty channel mask is shown as no notes, with no count.
    if (track.channels == 0) {
        return text + QStringLiteral("：没有音符");
    }
    return text + QStringLiteral("：音符 %1 个，声道 %2")
                      .arg(track.note_ons)
                      .arg(channels_text(track.channels));
}

void add_ticked_row(QListWidget& list, const QString& text, bool ticked) {
    // Passing the list as parent adds the row to it, and the list owns it.
    auto* row = new QListWidgetItem(text, &list);
    row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    row->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool chooses(const std::optional<std::vector<int>>& choice, int number) {
    // A missing choice counts as choosing every number; choice {1, 3} with number 2 gives false.
    return !choice || std::find(choice->begin(), choice->end(), number) != choice->end();
}

}  // namespace

// in_force_ reads name_, which is declared and so initialized before it.
TuneSettingsDialog::TuneSettingsDialog(const QString& name, QWidget* parent)
    : QDialog(parent),
      name_(name.toStdString()),
      for_every_tune_(velmora::settings_for_every_tune(velmora::configure)),
      in_force_(velmora::settings_for_tune(velmora::configure, name_)) {
    setWindowTitle(QStringLiteral("本曲设置：") + name);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00020"));
    // A failure here leaves file_ empty and shows the reason, but the dialog still opens.
    try {
        file_ = velmora::MidiFile::open(std::filesystem::u8path(velmora::midi_entry_path(name_)));
    } catch (const std::exception& failure) {
        problem_->setText(QString::fromUtf8(failure.what()));
    }
    // tracks_ and channels_ must exist before the form rows below take them.
    build_tracks();
    build_channels();

    auto* form = new QFormLayout;
    form->addRow(tip_of("tracks"), tracks_);
    form->addRow(tip_of("channels"), channels_);
    // build_numbers creates transpose_ before it calls build_suggestion, whose button sets that
    // box.
    build_numbers(*form);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // This connects to the overriding accept(), so the checks and the save run before the dialog
    // closes.
    connect(buttons_, &QDialogButtonBox::accepted, this, &TuneSettingsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &TuneSettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons_);
}

void TuneSettingsDialog::build_tracks() {
    tracks_ = new QListWidget(this);
    tracks_->setObjectName(QStringLiteral("tracks"));
    if (!file_) {
        return;
    }
    // Rows come from the plan the saved settings in force give, one per track the file offers.
    const std::vector<velmora::TrackCount> tracks =
        velmora::tracks_to_choose(*file_, velmora::plan_settings_from(in_force_));
    const std::optional<std::vector<int>> chosen = velmora::configure_list(in_force_, "tracks");
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        // Row index 0 is track 1 in the setting's numbering.
        add_ticked_row(*tracks_, track_text(index, tracks[index]),
                       chooses(chosen, static_cast<int>(index + 1)));
    }
}

void TuneSettingsDialog::build_channels() {
    channels_ = new QListWidget(this);
    channels_->setObjectName(QStringLiteral("channels"));
    // Left-to-right flow with wrapping lays the channels out as a grid of boxes rather than a
    // column.
    channels_->setFlow(QListView::LeftToRight);
    channels_->setWrapping(true);
    channels_->setResizeMode(QListView::Adjust);
    const std::optional<std::vector<int>> chosen = velmora::configure_list(in_force_, "channels");
    for (int channel = 1; channel <= channel_count; ++channel) {
        add_ticked_row(*channels_, QString::number(channel), chooses(chosen, channel));
    }
    // Room for the sixteen in three rows, not the height of a list.
    constexpr int rows_shown = 3;
    // For example, a row 20 high, a frame width of 1 and spacing 0 give 20 × 3 + 2 + 0 = 62.
    channels_->setMaximumHeight(channels_->sizeHintForRow(0) * rows_shown +
                                2 * channels_->frameWidth() + channels_->spacing() * rows_shown);
}

void TuneSettingsDialog::build_numbers(QFormLayout& form) {
    // The range of each as the settings table allows it.
    auto spin_box = [&](std::string_view key) {
        const velmora::ConfigureAttr& attr = *velmora::find_configure_attr(key);
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromUtf8(key.data(), static_cast<int>(key.size())));
        // The table's bounds are cast to int for QSpinBox, so the range is exactly what the table
        // allows.
        box->setRange(static_cast<int>(attr.lowest_value), static_cast<int>(attr.highest_value));
        box->setValue(velmora::configure_value(in_force_, key));
        return box;
    };
    transpose_ = spin_box("transpose");
    speed_ = spin_box("speed_percent");
    repeats_ = spin_box("repeat_count");
    repeats_->setSpecialValueText(QStringLiteral("0（反复演奏直到停止）"));
    frame_ = spin_box("frame_ms");
    // No frame is "不设" below the lowest, unless every tune has one: frame_ms has no value
    // for none.
    if (!for_every_tune_.number("frame_ms")) {
        frame_->setMinimum(0);
        frame_->setSpecialValueText(QStringLiteral("不设"));
    }
    // This is set after the minimum may drop to 0, so a tune with no frame_ms shows "不设" instead
    // of being clamped up.
    frame_->setValue(in_force_.number("frame_ms").value_or(0));
    form.addRow(tip_of("transpose"), transpose_);
    // The suggestion row sits under transpose with an empty label.
    form.addRow(QString(), build_suggestion());
    form.addRow(tip_of("speed_percent"), speed_);
    form.addRow(tip_of("repeat_count"), repeats_);
    form.addRow(tip_of("frame_ms"), frame_);
}

QWidget* TuneSettingsDialog::build_suggestion() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    suggestion_ = new QLabel(row);
    suggestion_->setObjectName(QStringLiteral("suggestion"));
    layout->addWidget(suggestion_, 1);
    if (!file_) {
        return row;
    }
    const velmora::PlanSettings settings = velmora::plan_settings_from(in_force_);
    // With auto transpose on, no fixed number is suggested, since the player chooses one while
    // playing.
    if (settings.auto_transpose) {
        suggestion_->setText(QStringLiteral("自动移调已开启：演奏时按乐谱选择移调"));
        return row;
    }
    // The suggestion is worked out once, from the saved settings in force, and does not follow
    // later changes to the ticks.
    const std::optional<int> suggestion =
        velmora::suggested_transpose(velmora::fit_report(*file_, settings));
    if (!suggestion) {
        suggestion_->setText(QStringLiteral("建议保持现在的移调（落在本键上的音符已最多）"));
        return row;
    }
    const int suggested = *suggestion;
    suggestion_->setText(QStringLiteral("建议移调 %1 个半音")
                             .arg(QString::fromStdString(velmora::signed_text(suggested))));
    auto* use = new QPushButton(QStringLiteral("使用建议"), row);
    use->setObjectName(QStringLiteral("use_suggestion"));
    // suggested is captured by value, so the button always sets the number shown in the label.
    connect(use, &QPushButton::clicked, this,
            [this, suggested] { transpose_->setValue(suggested); });
    layout->addWidget(use);
    return row;
}

std::optional<std::vector<int>> TuneSettingsDialog::ticked(const QListWidget& list) {
    std::vector<int> numbers;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->checkState() == Qt::Checked) {
            numbers.push_back(row + 1);
        }
    }
    // For example, with all 16 channels ticked this gives nothing, and with 15 ticked it gives
    // those 15. An empty track list, from an unreadable file, also gives nothing.
    if (static_cast<int>(numbers.size()) == list.count()) {
        return std::nullopt;
    }
    return numbers;
}

std::optional<std::vector<int>> TuneSettingsDialog::list_choice(
    std::string_view key, const std::optional<std::vector<int>>& chosen, int count) const {
    const std::optional<std::vector<int>> theirs = velmora::configure_list(for_every_tune_, key);
    // Take every-tune channels {1, 2}. Ticks {1, 2} match them and give nothing. All ticked gives
    // the full 1..16, so the tune overrides them. Ticks {3} give {3}.
    if (chosen == theirs) {
        return std::nullopt;
    }
    if (chosen) {
        return chosen;
    }
    std::vector<int> every(static_cast<std::size_t>(count));
    // For example, count 4 gives {1, 2, 3, 4}.
    std::iota(every.begin(), every.end(), 1);
    return every;
}

velmora::TuneChoices TuneSettingsDialog::choices() const {
    velmora::TuneChoices choices;
    if (auto tracks = list_choice("tracks", ticked(*tracks_), tracks_->count())) {
        choices.set_list("tracks", *tracks);
    }
    if (auto channels = list_choice("channels", ticked(*channels_), channel_count)) {
        choices.set_list("channels", *channels);
    }
    // Only values that differ from the every-tune record are stored, so unchanged boxes add no
    // keys.
    auto number = [&](std::string_view key, int value) {
        if (value != velmora::configure_value(for_every_tune_, key)) {
            choices[key] = value;
        }
    };
    number("transpose", transpose_->value());
    number("speed_percent", speed_->value());
    number("repeat_count", repeats_->value());
    // frame_ms may be absent for every tune, so 0, the "不设" value, stands in for absent on both
    // sides.
    if (frame_->value() != for_every_tune_.number("frame_ms").value_or(0)) {
        choices["frame_ms"] = frame_->value();
    }
    return choices;
}

void TuneSettingsDialog::accept() {
    const velmora::TuneChoices chosen = choices();
    for (std::string_view key : {"tracks", "channels"}) {
        std::optional<std::vector<int>> list = chosen.list(key);
        // A list that is present but empty means nothing was ticked, since ticked() gives an empty
        // vector when at least one row exists but none is checked.
        if (list && list->empty()) {
            problem_->setText(QStringLiteral("请至少勾选一个") +
                              (key == "tracks" ? QStringLiteral("音轨") : QStringLiteral("声道")));
            return;
        }
    }
    if (file_) {
        // The choices are applied to a copy of configure, so nothing in force changes before the
        // save succeeds.
        velmora::ConfigureRecord after = velmora::configure;
        velmora::set_tune_choices(after, name_, chosen);
        const velmora::PlanSettings settings =
            velmora::plan_settings_from(velmora::settings_for_tune(after, name_));
        // If the merged settings pick no note from the file, the reason is shown and nothing is
        // saved.
        if (std::optional<std::string> empty = velmora::empty_choice_text(*file_, settings)) {
            problem_->setText(QString::fromStdString(*empty));
            return;
        }
    }
    try {
        velmora::save_tune_choices(name_, chosen);
    } catch (const velmora::SettingsError& failure) {
        // A failed save keeps the dialog open with the reason shown.
        problem_->setText(QString::fromUtf8(failure.what()));
        return;
    }
    // The dialog closes only after the save has succeeded.
    QDialog::accept();
}
