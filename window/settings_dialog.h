// Every setting of configure.json in one dialog, made from the settings table: each with the
// values it allows built in, so that only a usable file can be saved.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "velmora/core/settings/settings.h"

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Shows configure.json as it is now, or the settings in force when there is none. A file
    // that the settings table does not allow (a setting it does not know, a value out of its
    // range) is shown as the reason why it is left as it is, and cannot be saved from here.
    explicit SettingsDialog(QWidget* parent = nullptr);

    // The editor of setting `key` (its object name is the key), or null.
    QWidget* editor(const QString& key) const;
    // The box that says whether configure.json holds the optional setting `key`; null for the
    // six of the first-run dialogue, which it always holds once saved.
    QCheckBox* presence(const QString& key) const;

    QPushButton* saveButton = nullptr;
    // What keeps the dialog from saving, or what it keeps as it is; empty otherwise.
    QLabel* noticeLabel = nullptr;

signals:
    // configure.json now holds `record`, in the order in which it is written.
    void settingsSaved(const velmora::ConfigureRecord& record);

private:
    struct Field {
        const velmora::ConfigureAttr* attr;
        QCheckBox* presence;  // null for the six of the first-run dialogue
        QWidget* editor;
        // The value the editor holds, or nothing when the setting does not allow it.
        std::function<std::optional<velmora::ConfigureValue>()> value;
    };

    // The row of `attr` with its value in `record`; nothing for a setting of a kind that has
    // no editor here.
    std::optional<Field> make_field(const velmora::ConfigureAttr& attr, bool optional);
    // The record to save: the file's members in their order with the values edited, the
    // optional settings unticked left out, members the dialog has no editor for as they are,
    // and the settings new to the file after them in table order.
    velmora::ConfigureRecord edited_record() const;
    // Enables saving when every value is allowed, and says which is not.
    void check_values();
    // Writes configure.json; on success says so, tells settingsSaved and closes.
    void save();

    velmora::ConfigureRecord record_;  // as the dialog found it
    bool file_usable_ = true;
    QStringList kept_as_is_;  // settings of the file without an editor here
    std::vector<Field> fields_;
};
