/*
 * Edits the settings file in a modal dialog. The constructor loads the file, or takes the settings
 * in force when there is none, into record_. It builds one Field per editable attribute: required
 * ones under "基本设置", optional ones behind a presence checkbox. It also notes the file's keys that
 * have no editor. Each editor change calls check_values, which validates every enabled field
 * through its value closure and enables Save only when none fails. save writes edited_record's
 * result, emits settingsSaved and closes.
 */
#include "settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <string>

#include "chord_field.h"
#include "velmora/core/settings/settings_file.h"
#include "velmora/core/settings/settings_values.h"
#include "velmora/core/text/console_text.h"
#include "warning_box.h"

using velmora::ConfigureAttr;
using velmora::ConfigureRecord;
using velmora::ConfigureValue;

namespace {

// Uses the view's explicit size, so a view that is not null-terminated still converts correctly.
QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Narrows a 64-bit bound for QSpinBox::setRange: a highest_value of 5000000000 becomes 2147483647.
int spin_bound(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Only the number member is set; the list and text builders below set kind themselves.
ConfigureValue number_value(std::int32_t number) {
    ConfigureValue value;
    value.number = number;
    return value;
}

// The numbers of a list as typed: separated by commas, "、" or blanks; nothing when anything
// else stands in it.
std::optional<std::vector<std::int64_t>> typed_numbers(const QString& text) {
    // "1, 2、 3" gives {1, 2, 3}, and "1,x" gives nullopt. Empty or blank text gives an empty list,
    // not nullopt, so whether that is allowed is left to configure_list_allowed.
    std::vector<std::int64_t> numbers;
    static const QRegularExpression separators(QStringLiteral("[,，、\\s]+"));
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        // A piece that is not a whole number within qlonglong's range rejects the whole text.
        const qlonglong number = piece.toLongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
        numbers.push_back(number);
    }
    return numbers;
}

// Writes the list in the form typed_numbers reads back: {1, 2} becomes "1、2".
QString list_text(const std::vector<int>& list) {
    QStringList numbers;
    for (int number : list) {
        numbers.append(QString::number(number));
    }
    return numbers.join(QStringLiteral("、"));
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("设置"));
    noticeLabel = new QLabel();
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setWordWrap(true);
    noticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A missing file, or a load that throws before the assignment, leaves the editors showing the
    // settings in force.
    record_ = velmora::configure;
    try {
        if (velmora::configure_file_exists()) {
            record_ = velmora::load_configure_file();
        }
    } catch (const velmora::SettingsError& failure) {
        // The unreadable file is left untouched: with file_usable_ false, every editor, checkbox
        // and the Save button end up disabled.
        file_usable_ = false;
        noticeLabel->setText(QStringLiteral("配置文件不能在此修改，保持原样：") +
                             QString::fromStdString(failure.what()));
    }

    auto* first_run = new QGroupBox(QStringLiteral("基本设置"));
    auto* first_run_rows = new QFormLayout(first_run);
    // Attributes that make_field cannot edit are skipped here and then reported as kept as is.
    for (const ConfigureAttr& attr : velmora::configure_attr) {
        if (std::optional<Field> field = make_field(attr, false)) {
            auto* question = new QLabel(text_of(attr.set_tip));
            question->setWordWrap(true);
            first_run_rows->addRow(question);
            first_run_rows->addRow(text_of(attr.get_tip), field->editor);
            fields_.push_back(*field);
        }
    }
    auto* optional =
        new QGroupBox(QStringLiteral("可选设置（勾选的写入配置文件，不勾选的按默认）"));
    auto* optional_rows = new QFormLayout(optional);
    // Each optional row's checkbox starts ticked only when its key is present in the loaded
    // record.
    for (const ConfigureAttr& attr : velmora::optional_configure_attr) {
        if (std::optional<Field> field = make_field(attr, true)) {
            auto* row = new QWidget();
            auto* row_layout = new QHBoxLayout(row);
            row_layout->setContentsMargins(0, 0, 0, 0);
            row_layout->addWidget(field->presence);
            row_layout->addWidget(field->editor, 1);
            optional_rows->addRow(text_of(attr.get_tip), row);
            fields_.push_back(*field);
        }
    }
    // Keys with no field are listed for check_values' notice. edited_record copies them through
    // unchanged.
    for (const auto& entry : record_) {
        const std::string& key = entry.first;
        const bool has_field = std::any_of(fields_.begin(), fields_.end(), [&](const Field& field) {
            return field.attr->key == key;
        });
        if (!has_field) {
            kept_as_is_.append(QString::fromStdString(key));
        }
    }

    auto* rows = new QWidget();
    auto* rows_layout = new QVBoxLayout(rows);
    rows_layout->addWidget(first_run);
    rows_layout->addWidget(optional);
    auto* scroll = new QScrollArea();
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    saveButton = buttons->button(QDialogButtonBox::Save);
    saveButton->setText(QStringLiteral("保存"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Save is connected to save() rather than to accept(), so the dialog closes only after the
    // file has been written.
    connect(saveButton, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(noticeLabel);
    layout->addWidget(buttons);
    // An optional editor is enabled only while its checkbox is ticked, and nothing is enabled
    // while the file is unusable.
    for (Field& field : fields_) {
        field.editor->setEnabled(file_usable_ && (!field.presence || field.presence->isChecked()));
        if (field.presence) {
            field.presence->setEnabled(file_usable_);
        }
    }
    // This first run fills in the notice and sets Save for the loaded values before any edit.
    check_values();
    if (!fields_.empty()) {
        fields_.front().editor->setFocus();
    }
    resize(640, 720);
}

std::optional<SettingsDialog::Field> SettingsDialog::make_field(const ConfigureAttr& attr,
                                                                bool optional) {
    Field field{&attr, nullptr, nullptr, {}};
    const std::string key(attr.key);
    const auto held = record_.find(key);
    const bool in_record = held != record_.end();
    const QString allowed = text_of(velmora::allowed_values_text(attr));
    switch (attr.mode) {
        case ConfigureAttr::Mode::option_mode: {
            auto* box = new QComboBox();
            for (std::string_view option : attr.option) {
                box->addItem(text_of(option));
            }
            // The stored number is used directly as the option index, so the stored numbers must
            // follow the order of attr.option.
            box->setCurrentIndex(velmora::configure_value(record_, key));
            connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &SettingsDialog::check_values);
            field.editor = box;
            field.value = [box] { return number_value(box->currentIndex()); };
            break;
        }
        case ConfigureAttr::Mode::int_mode: {
            auto* box = new QSpinBox();
            box->setRange(spin_bound(attr.lowest_value), spin_bound(attr.highest_value));
            box->setValue(velmora::configure_value(record_, key));
            connect(box, qOverload<int>(&QSpinBox::valueChanged), this,
                    &SettingsDialog::check_values);
            field.editor = box;
            // The range only bounds the spin box. configure_value_allowed may still refuse a value
            // inside it, and nullopt then blocks Save. attr is captured by reference, so the
            // attribute tables must outlive the dialog.
            field.value = [box, &attr]() -> std::optional<ConfigureValue> {
                if (!velmora::configure_value_allowed(attr, box->value())) {
                    return std::nullopt;
                }
                return number_value(box->value());
            };
            break;
        }
        case ConfigureAttr::Mode::list_mode: {
            // A key missing from the record shows as an empty line.
            auto* line = new QLineEdit(list_text(record_.list(key).value_or(std::vector<int>{})));
            line->setPlaceholderText(QStringLiteral("如 1、2"));
            connect(line, &QLineEdit::textChanged, this, &SettingsDialog::check_values);
            field.editor = line;
            field.value = [line, &attr]() -> std::optional<ConfigureValue> {
                std::optional<std::vector<std::int64_t>> numbers = typed_numbers(line->text());
                if (!numbers || !velmora::configure_list_allowed(attr, *numbers)) {
                    return std::nullopt;
                }
                ConfigureValue value;
                value.kind = ConfigureValue::Kind::list;
                value.list.assign(numbers->begin(), numbers->end());
                return value;
            };
            break;
        }
        case ConfigureAttr::Mode::text_mode: {
            auto* chord = new ChordField();
            // ChordField re-checks on chordRecorded rather than on each text change.
            chord->setText(QString::fromStdString(record_.text(key).value_or("")));
            connect(chord, &ChordField::chordRecorded, this, &SettingsDialog::check_values);
            field.editor = chord;
            field.value = [chord, &attr]() -> std::optional<ConfigureValue> {
                const std::string text = chord->text().toStdString();
                if (!velmora::configure_text_allowed(attr, text)) {
                    return std::nullopt;
                }
                ConfigureValue value;
                value.kind = ConfigureValue::Kind::text;
                value.text = text;
                return value;
            };
            break;
        }
        case ConfigureAttr::Mode::modifiers_mode: {
            auto* line = new QLineEdit(QString::fromStdString(record_.text(key).value_or("")));
            line->setPlaceholderText(QStringLiteral("如 ctrl+alt"));
            connect(line, &QLineEdit::textChanged, this, &SettingsDialog::check_values);
            field.editor = line;
            field.value = [line, &attr]() -> std::optional<ConfigureValue> {
                // Modifier text is trimmed before it is checked and stored; chord text is not
                // trimmed.
                const std::string text = line->text().trimmed().toStdString();
                if (!velmora::configure_text_allowed(attr, text)) {
                    return std::nullopt;
                }
                ConfigureValue value;
                value.kind = ConfigureValue::Kind::text;
                value.text = text;
                return value;
            };
            break;
        }
        // Modes without an editor give no field. If the record holds the key, the constructor
        // lists it as kept as is.
        default:
            return std::nullopt;
    }
    field.editor->setObjectName(QString::fromStdString(key));
    field.editor->setToolTip(allowed);
    if (optional) {
        field.presence = new QCheckBox(QStringLiteral("设定"));
        field.presence->setObjectName(QString::fromStdString(key) + QStringLiteral("_set"));
        field.presence->setChecked(in_record);
        QWidget* editor = field.editor;
        // An unticked field is neither validated nor saved, so toggling the checkbox re-runs the
        // check.
        connect(field.presence, &QCheckBox::toggled, this, [this, editor](bool checked) {
            editor->setEnabled(checked);
            check_values();
        });
    }
    return field;
}

// Returns nullptr for a key that has no field. presence also returns nullptr for a required field,
// which has no checkbox.
QWidget* SettingsDialog::editor(const QString& key) const {
    for (const Field& field : fields_) {
        if (text_of(field.attr->key) == key) {
            return field.editor;
        }
    }
    return nullptr;
}

QCheckBox* SettingsDialog::presence(const QString& key) const {
    for (const Field& field : fields_) {
        if (text_of(field.attr->key) == key) {
            return field.presence;
        }
    }
    return nullptr;
}

// Works in two passes. The loaded keys come first: they are kept as is when they have no field,
// take the editor's value when the field is required or ticked (the old value if the editor's is
// invalid), and are dropped when the field is unticked. Then keys that are new to the record are
// added from required or ticked fields.
ConfigureRecord SettingsDialog::edited_record() const {
    auto field_of = [this](std::string_view key) -> const Field* {
        for (const Field& field : fields_) {
            if (field.attr->key == key) {
                return &field;
            }
        }
        return nullptr;
    };
    auto put = [](ConfigureRecord& record, const std::string& key, const ConfigureValue& value) {
        record.put(key, value);
    };
    ConfigureRecord record;
    for (const auto& [key, value] : record_) {
        const Field* field = field_of(key);
        if (field == nullptr) {
            put(record, key, value);
        } else if (!field->presence || field->presence->isChecked()) {
            put(record, key, field->value().value_or(value));
        }
    }
    for (const Field& field : fields_) {
        const std::string key(field.attr->key);
        if (record_.find(key) == record_.end() &&
            (!field.presence || field.presence->isChecked())) {
            // This dereference assumes the field is valid. That holds because Save is only enabled
            // once check_values has found every enabled field valid.
            put(record, key, *field.value());
        }
    }
    return record;
}

void SettingsDialog::check_values() {
    if (!file_usable_) {
        saveButton->setEnabled(false);
        return;
    }
    QStringList faults;
    for (const Field& field : fields_) {
        // Each required or ticked field that yields no value adds a line naming its label and the
        // values it allows.
        if ((!field.presence || field.presence->isChecked()) && !field.value()) {
            faults.append(QStringLiteral("「%1」应为%2")
                              .arg(text_of(field.attr->get_tip),
                                   text_of(velmora::allowed_values_text(*field.attr))));
        }
    }
    QStringList notice = faults;
    if (!kept_as_is_.isEmpty()) {
        notice.append(QStringLiteral("配置文件中的 %1 不能在此修改，保存时原样保留")
                          .arg(kept_as_is_.join(QStringLiteral("、"))));
    }
    noticeLabel->setText(notice.join(QLatin1Char('\n')));
    // The kept-keys note never disables Save; only faults do.
    saveButton->setEnabled(faults.isEmpty());
}

// On a write failure the dialog stays open with the edits and the reason goes to the console. On
// success, settingsSaved carries the written record before the dialog is accepted.
void SettingsDialog::save() {
    const ConfigureRecord record = edited_record();
    try {
        velmora::write_configure_file(record);
    } catch (const velmora::SettingsError& failure) {
        show_warning(QStringLiteral("配置文件保存失败"));
        velmora::print_line(failure.what());
        return;
    }
    velmora::print_line("配置文件已保存");
    emit settingsSaved(record);
    accept();
}
