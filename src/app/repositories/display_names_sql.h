#pragma once

#include <QString>
#include <QStringList>

// SQL expressions of the two names that the list reads show. The alias is the one the
// query gives the joined employees or employers table; a missing row (left join) gives
// the empty text.

// Last, first and middle name joined by single blanks, NULL parts as empty text, blanks
// trimmed at both ends only: a missing first name leaves two blanks in the middle.
inline QString employee_full_name_sql(const QString &alias) {
    return QStringLiteral("trim(coalesce(%1.last_name, '') || ' ' || coalesce(%1.first_name, '') || ' ' || "
                          "coalesce(%1.middle_name, ''))")
        .arg(alias);
}

// Short name when not empty, else full name when not empty, else the empty text.
inline QString employer_shown_name_sql(const QString &alias) {
    return QStringLiteral("(CASE WHEN coalesce(%1.short_name, '') <> '' THEN %1.short_name "
                          "WHEN coalesce(%1.full_name, '') <> '' THEN %1.full_name ELSE '' END)")
        .arg(alias);
}

// "a.x AS x, a.y AS y, ..." for the columns of one table.
inline QString qualified_columns_sql(const QString &alias, const QStringList &columns) {
    QStringList parts;
    parts.reserve(columns.size());
    for (const QString &c : columns)
        parts.append(alias + u'.' + c + QStringLiteral(" AS ") + c);
    return parts.join(QStringLiteral(", "));
}
