// Saving something of a tune beside it: the name offered and the dialog that asks where.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The tune's file name `name` with its extension replaced by `extension` (".png"): the name a
// save dialog suggests.
QString saved_file_name(const QString& name, const QString& extension);

// "保存<thing>": asks where, offering saved_file_name(tune_name, extension) under `filter`,
// then saves there with `save` (false when it could not write). Says on the console what
// became of it ("<thing>已保存：…"), and warns too when it failed ("<thing>保存失败：…").
void ask_and_save(QWidget* parent, const QString& thing, const QString& tune_name,
                  const QString& extension, const QString& filter,
                  const std::function<bool(const QString&)>& save);
