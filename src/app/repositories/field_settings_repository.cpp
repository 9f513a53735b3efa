/*
 * Loads and saves how the employee fields are set up, as rows of field_settings under one entity
 * name. Reading returns the stored rows or, if there are none, the built-in seed, and adds to each
 * a label that is not stored; the map form is made from the list form. Saving runs in two passes:
 * the whole batch is first turned into checked value rows, and only then is a connection opened
 * and everything written in one transaction.
 */
#include "repositories/field_settings_repository.h"

#include "database/connection.h"
#include "errors.h"
#include "platform/variant_kinds.h"
#include "services/employee_helpers.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kEntity = QStringLiteral("employee");

// The five integers a setting carries, in the order they are stored, with the names
// the error text gives them.
struct IntegerField {
    QString key;
    QString title;
};
// The order must match the INSERT in save_employee_field_settings() from is_required to
// is_computed, since the values are appended in this order and bound by position. title is used
// only in the error text.
const QList<IntegerField> kIntegerFields = {
    {QStringLiteral("is_required"), QStringLiteral("Обязательное")},
    {QStringLiteral("is_read_only"), QStringLiteral("Только чтение")},
    {QStringLiteral("is_visible"), QStringLiteral("Видимое")},
    {QStringLiteral("display_order"), QStringLiteral("Порядок")},
    {QStringLiteral("is_computed"), QStringLiteral("Вычисляемое")},
};

// Gives the integer a variant stands for, or nothing if it is not a whole number. true gives 1,
// 3.0 gives 3 and the text " 12 " gives 12, while 2.5, the text "3.0", an empty text and NULL give
// nothing.
std::optional<qint64> whole_number(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Must come before the general integer case: an unsigned value above the signed maximum would
    // turn negative in toLongLong().
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    if (holds_integer(value))
        return value.toLongLong();
    if (holds_real(value)) {
        const double d = value.toDouble();
        // The bound lies just below 2^53 (9007199254740992), up to which a double holds every
        // whole number exactly. NaN and the infinities are refused first, as they have no integer
        // form.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = value.toString().trimmed();
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    // The pattern limits the characters but not the length; ok catches a number too large for 64
    // bits, such as 9223372036854775808.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// Takes the setting by value, so the label goes into a copy and the shared seed stays unchanged.
QVariantMap with_label(QVariantMap setting) {
    setting.insert(QStringLiteral("label"),
                   employee_field_label(setting.value(QStringLiteral("field_name")).toString()));
    return setting;
}

} // namespace

const QStringList FieldSettingsRepository::FIELDS = {
    QStringLiteral("id"),
    QStringLiteral("entity_name"),
    QStringLiteral("field_name"),
    QStringLiteral("is_required"),
    QStringLiteral("is_read_only"),
    QStringLiteral("is_visible"),
    QStringLiteral("display_order"),
    QStringLiteral("is_computed"),
    QStringLiteral("updated_at"),
};

QList<QVariantMap> FieldSettingsRepository::get_employee_field_settings() const {
    SqliteConnection db = get_connection();
    const RecordList rows = db.query(QStringLiteral("SELECT %1 FROM field_settings WHERE entity_name = ? "
                                                    "ORDER BY display_order, id")
                                         .arg(FIELDS.join(QStringLiteral(", "))),
                                     {kEntity});
    QList<QVariantMap> settings;
    // The seed stands in only as a whole: with even one row stored, the result holds the stored
    // rows alone.
    if (rows.isEmpty()) {
        for (const QVariantMap &seed : EMPLOYEE_FIELD_SETTINGS_SEED)
            settings.append(with_label(seed));
        return settings;
    }
    for (const Record &row : rows)
        settings.append(with_label(row));
    return settings;
}

QMap<QString, QVariantMap> FieldSettingsRepository::get_employee_field_settings_map() const {
    // Keyed and sorted by field name, so the display order survives only in each setting's
    // display_order.
    QMap<QString, QVariantMap> map;
    for (const QVariantMap &setting : get_employee_field_settings())
        map.insert(setting.value(QStringLiteral("field_name")).toString(), setting);
    return map;
}

void FieldSettingsRepository::save_employee_field_settings(const QList<QVariantMap> &settings) const {
    // Every row is checked before the first write, so a bad row stores nothing.
    QList<QVariantList> values;
    values.reserve(settings.size());
    const QString stamp = now_timestamp();
    for (qsizetype i = 0; i < settings.size(); ++i) {
        const QVariantMap &row = settings.at(i);
        const QVariant name = row.value(QStringLiteral("field_name"));
        // A name of blanks only is refused, but an accepted name is stored as given, without
        // trimming. The row number in the message counts from 1.
        const QString field_name = name.isValid() && !name.isNull() ? name.toString() : QString();
        if (field_name.trimmed().isEmpty())
            throw InvalidArgumentError(
                QStringLiteral("Настройки полей не сохранены: в строке %1 не указано поле.").arg(i + 1));

        const QVariantMap defaults = default_field_setting(field_name);
        QVariantList row_values{kEntity, field_name};
        for (const IntegerField &field : kIntegerFields) {
            // The key decides, not its value: a key that is present with a null value does not
            // fall back to the default and is refused below.
            const QVariant given = row.contains(field.key) ? row.value(field.key) : defaults.value(field.key);
            const std::optional<qint64> n = whole_number(given);
            if (!n)
                throw InvalidArgumentError(QStringLiteral("Настройки полей не сохранены: у поля «%1» значение "
                                                          "признака «%2» не является целым числом.")
                                               .arg(employee_field_label(field_name), field.title));
            row_values.append(*n);
        }
        row_values.append(stamp);
        values.append(row_values);
    }

    SqliteConnection db = get_connection();
    SqliteTransaction tx(db);
    // On a conflict the existing row is updated in place and keeps its id. If a field occurs twice
    // in the batch, the later row wins.
    for (const QVariantList &row_values : values) {
        db.execute(QStringLiteral("INSERT INTO field_settings (entity_name, field_name, is_required, is_read_only, "
                                  "is_visible, display_order, is_computed, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                                  "ON CONFLICT(entity_name, field_name) DO UPDATE SET "
                                  "is_required = excluded.is_required, is_read_only = excluded.is_read_only, "
                                  "is_visible = excluded.is_visible, display_order = excluded.display_order, "
                                  "is_computed = excluded.is_computed, updated_at = excluded.updated_at"),
                   row_values);
    }
    tx.commit();
}
