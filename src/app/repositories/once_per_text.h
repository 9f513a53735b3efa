#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// What read gives for a value, worked out once for each text: a column read from the database
// repeats a few texts down many rows. Values that are not text are read every time.
template <class Result, class Read>
Result once_per_text(QHash<QString, Result> &known, const QVariant &value, const Read &read) {
    if (value.typeId() != QMetaType::QString)
        return read(value);
    const QString &text = *static_cast<const QString *>(value.constData());
    auto found = known.constFind(text);
    if (found == known.constEnd())
        found = known.insert(text, read(value));
    return *found;
}
