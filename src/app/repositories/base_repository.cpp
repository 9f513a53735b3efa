#include "repositories/base_repository.h"

RecordList BaseRepository::_fetch_all(const QString &sql, const QVariantList &params) const {
    SqliteConnection db = get_connection();
    return db.query(sql, params);
}

std::optional<Record> BaseRepository::_fetch_one(const QString &sql, const QVariantList &params) const {
    SqliteConnection db = get_connection();
    return db.query_one(sql, params);
}

qint64 BaseRepository::_execute(const QString &sql, const QVariantList &params) const {
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    const qint64 id = db.execute(sql, params);
    tx.commit();
    return id;
}

int BaseRepository::_execute_changes(const QString &sql, const QVariantList &params) const {
    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    db.execute(sql, params);
    const int changed = db.changes();
    tx.commit();
    return changed;
}

QString BaseRepository::insert_sql(const QString &table, const QStringList &fields) {
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, fields.join(QStringLiteral(", ")), placeholders(int(fields.size())));
}

QString BaseRepository::update_sql(const QString &table, const QStringList &fields) {
    QStringList sets;
    for (const QString &f : fields)
        sets.append(f + QStringLiteral(" = ?"));
    return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(QStringLiteral(", ")));
}

QVariantList BaseRepository::values_of(const QVariantMap &data, const QStringList &fields) {
    QVariantList values;
    values.reserve(fields.size());
    for (const QString &f : fields)
        values.append(data.value(f));
    return values;
}

std::optional<qint64> record_id(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    qint64 id = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        id = value.toLongLong();
        break;
    case QMetaType::QString: {
        bool ok = false;
        const QString text = value.toString().trimmed();
        for (QChar c : text)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        id = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    if (id < 1)
        return std::nullopt;
    return id;
}

QString record_text(const QVariantMap &record, const QString &key) {
    const QVariant v = record.value(key);
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}
