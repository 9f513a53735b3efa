#pragma once

#include "database/sqlite_db.h"

#include <QList>
#include <QVariant>

// One item of a choice list: the row id and the text shown for it. display_name is
// text, or an invalid QVariant where the row's name is NULL.
struct OptionRecord {
    qint64 id = 0;
    QVariant display_name;

    bool operator==(const OptionRecord &other) const = default;
};

using OptionList = QList<OptionRecord>;

// Options of query rows with the columns "id" and "display_name", in the rows' order.
inline OptionList options_from_rows(const RecordList &rows) {
    OptionList options;
    options.reserve(rows.size());
    for (const Record &row : rows)
        options.append(
            OptionRecord{row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("display_name"))});
    return options;
}
