// The name offered when something of a tune is saved beside it.
#pragma once

#include <QString>

// The tune's file name `name` with its extension replaced by `extension` (".png"): the name a
// save dialog suggests.
QString saved_file_name(const QString& name, const QString& extension);
