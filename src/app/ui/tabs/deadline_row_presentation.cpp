#include "ui/tabs/deadline_row_presentation.h"

#include "services/deadline_service.h"

#include <QRegularExpression>
#include <QStringList>

#include <tuple>

namespace deadline_rows {

namespace {

const QString kPatentExpiry = QStringLiteral("patent_expiry_date");
const QString kPatentRecheck = QStringLiteral("patent_verification_recheck");
const QString kRklRecheck = QStringLiteral("rkl_verification_recheck");

QString text_of(const QVariant &value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

QString type_of(const QVariantMap &row) { return normalized(row.value(QStringLiteral("deadline_type"))); }
QString source_of(const QVariantMap &row) { return normalized(row.value(QStringLiteral("source_field"))); }
QString status_of(const QVariantMap &row) { return normalized(row.value(QStringLiteral("status"))); }
QString priority_of(const QVariantMap &row) { return normalized(row.value(QStringLiteral("priority"))); }

QString joined_non_empty(const QStringList &parts, const QString &separator) {
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

QString urgency_label(const QString &status, const QVariantMap &row) {
    if (status == DEADLINE_STATUS_EXPIRED)
        return QStringLiteral("Просрочено");
    if (status == DEADLINE_STATUS_COMPLETED)
        return QStringLiteral("Исполнено");
    if (status == DEADLINE_STATUS_ACTIVE)
        return is_urgent(row) ? QStringLiteral("Скоро") : QStringLiteral("Активно");
    if (status.isEmpty())
        return QStringLiteral("Не указано");
    return status.left(1).toUpper() + status.mid(1);
}

QString tone_color(const QString &status, const QString &priority, bool migration) {
    if (status == DEADLINE_STATUS_EXPIRED || priority == DEADLINE_PRIORITY_CRITICAL)
        return DANGER_COLOR;
    if (status == DEADLINE_STATUS_ACTIVE &&
        (priority == DEADLINE_PRIORITY_HIGH || priority == DEADLINE_PRIORITY_MEDIUM))
        return WARNING_COLOR;
    if (status == DEADLINE_STATUS_COMPLETED)
        return MUTED_COLOR;
    return migration ? NEUTRAL_COLOR : MUTED_COLOR;
}

QString context_base(const QVariantMap &row, const QString &status, const QString &comment) {
    const QString type = type_of(row);
    const bool expired = status == DEADLINE_STATUS_EXPIRED;
    if (type == TYPE_PATENT.toLower()) {
        if (expired)
            return QStringLiteral("Патент истёк");
        return is_urgent(row) ? QStringLiteral("Патент истекает скоро") : QStringLiteral("Контроль срока патента");
    }
    if (type == TYPE_PATENT_RECHECK.toLower())
        return expired ? QStringLiteral("Просрочена повторная проверка патента")
                       : QStringLiteral("Нужна повторная проверка патента");
    if (type == TYPE_RKL_RECHECK.toLower())
        return expired ? QStringLiteral("Просрочена повторная проверка РКЛ")
                       : QStringLiteral("Нужна повторная проверка РКЛ");
    const QString sentence = comment.section(QLatin1Char('.'), 0, 0).trimmed();
    if (!sentence.isEmpty())
        return sentence;
    if (!type.isEmpty())
        return QStringLiteral("Контроль срока: ") + type;
    return QStringLiteral("Контроль срока");
}

int group_of(const QVariantMap &row) {
    const QString status = status_of(row);
    if (status == DEADLINE_STATUS_EXPIRED)
        return 0;
    if (status == DEADLINE_STATUS_ACTIVE)
        return is_urgent(row) ? 1 : 2;
    return 3;
}

int priority_rank(const QVariantMap &row) {
    const QString priority = priority_of(row);
    if (priority == DEADLINE_PRIORITY_CRITICAL)
        return 0;
    if (priority == DEADLINE_PRIORITY_HIGH)
        return 1;
    if (priority == DEADLINE_PRIORITY_MEDIUM)
        return 2;
    if (priority == DEADLINE_PRIORITY_LOW)
        return 3;
    return 4;
}

qint64 whole_number(const QVariant &value) {
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString normalized(const QVariant &value) { return text_of(value).trimmed().toLower(); }

QString collapsed(const QVariant &value) { return text_of(value).simplified(); }

bool is_migration_deadline(const QVariantMap &row) {
    const QString type = type_of(row);
    const QString source = source_of(row);
    return type == TYPE_PATENT.toLower() || type == TYPE_PATENT_RECHECK.toLower() ||
           type == TYPE_RKL_RECHECK.toLower() || source == kPatentExpiry || source == kPatentRecheck ||
           source == kRklRecheck;
}

bool is_patent_related(const QVariantMap &row) {
    const QString type = type_of(row);
    const QString source = source_of(row);
    return type == TYPE_PATENT.toLower() || type == TYPE_PATENT_RECHECK.toLower() || source == kPatentExpiry ||
           source == kPatentRecheck;
}

bool is_rkl_related(const QVariantMap &row) {
    return type_of(row) == TYPE_RKL_RECHECK.toLower() || source_of(row) == kRklRecheck;
}

bool is_urgent(const QVariantMap &row) {
    const QString priority = priority_of(row);
    return status_of(row) == DEADLINE_STATUS_ACTIVE &&
           (priority == DEADLINE_PRIORITY_CRITICAL || priority == DEADLINE_PRIORITY_HIGH);
}

qint64 employee_id_of(const QVariantMap &row) {
    const qint64 id = whole_number(row.value(QStringLiteral("employee_id")));
    return id > 0 ? id : 0;
}

QString last_check_value(const QString &collapsed_comment) {
    static const QRegularExpression pattern(
        QStringLiteral("последняя проверка:\\s*(?:([0-9]{2}\\.[0-9]{2}\\.[0-9]{4})|([^.!?]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(collapsed_comment);
    if (!match.hasMatch())
        return QString();
    const QString date = match.captured(1);
    return (date.isEmpty() ? match.captured(2) : date).simplified();
}

QVariantMap prepare(const QVariantMap &record, const QHash<qint64, QString> &location_names,
                    bool patent_jump_available) {
    QVariantMap row = record;
    const qint64 employment_id = whole_number(record.value(QStringLiteral("employment_record_id")));
    const QString location = employment_id > 0 ? location_names.value(employment_id).trimmed() : QString();
    row.insert(QStringLiteral("location_name"), location);

    const bool migration = is_migration_deadline(record);
    row.insert(QStringLiteral("is_migration_deadline"), migration);

    const QString employer = text_of(record.value(QStringLiteral("employer_name"))).trimmed();
    const QString owner = joined_non_empty({employer, location}, QStringLiteral(" / "));
    row.insert(QStringLiteral("owner_label"), owner.isEmpty() ? QStringLiteral("Не указано") : owner);

    const QString status = status_of(record);
    const QString priority = priority_of(record);
    row.insert(QStringLiteral("urgency_label"), urgency_label(status, record));
    row.insert(QStringLiteral("tone_color"), tone_color(status, priority, migration));

    const QString comment = collapsed(record.value(QStringLiteral("comment")));
    QString context = context_base(record, status, comment);
    const QString last_check = last_check_value(comment);
    if (!last_check.isEmpty())
        context += QStringLiteral(". Последняя проверка: ") + last_check;
    row.insert(QStringLiteral("context_label"), context);

    const QString status_priority = joined_non_empty({status, priority}, QStringLiteral(" / "));
    QStringList tooltip = {context};
    if (!comment.isEmpty() && comment != context)
        tooltip.append(comment);
    if (!status_priority.isEmpty())
        tooltip.append(QStringLiteral("Статус основы: ") + status_priority);
    row.insert(QStringLiteral("context_tooltip"), tooltip.join(QLatin1Char('\n')));

    const bool patent = is_patent_related(record);
    const bool rkl = is_rkl_related(record);
    QString next_action;
    if (rkl)
        next_action = QStringLiteral("Открыть проверку РКЛ");
    else if (patent)
        next_action = QStringLiteral("Открыть проверку патента");
    else if (employee_id_of(record) > 0)
        next_action = QStringLiteral("Открыть карточку");
    else
        next_action = QStringLiteral("Проверить запись");
    row.insert(QStringLiteral("next_action_label"), next_action);

    QStringList entries = {QStringLiteral("Открыть карточку работника")};
    if (patent)
        entries << QStringLiteral("Открыть проверку патента") << QStringLiteral("Приложить доказательство по патенту");
    if (rkl)
        entries << QStringLiteral("Открыть проверку РКЛ") << QStringLiteral("Приложить доказательство по РКЛ");
    if (patent && patent_jump_available)
        entries << QStringLiteral("Открыть Патентный контур");
    row.insert(QStringLiteral("next_action_tooltip"), QStringLiteral("ПКМ по строке: ") + entries.join(QStringLiteral(", ")));
    row.insert(QStringLiteral("status_priority_label"), status_priority);
    return row;
}

QString record_tooltip(const QVariantMap &prepared) {
    return joined_non_empty({text_of(prepared.value(QStringLiteral("employee_full_name"))).trimmed(),
                             text_of(prepared.value(QStringLiteral("owner_label"))),
                             text_of(prepared.value(QStringLiteral("deadline_type"))).trimmed(),
                             text_of(prepared.value(QStringLiteral("context_tooltip")))},
                            QStringLiteral("\n"));
}

bool OrderKey::operator<(const OrderKey &other) const {
    return std::tie(group, migration_rank, priority_rank, date, name, id) <
           std::tie(other.group, other.migration_rank, other.priority_rank, other.date, other.name, other.id);
}

OrderKey order_key(const QVariantMap &row) {
    OrderKey key;
    key.group = group_of(row);
    key.migration_rank = is_migration_deadline(row) ? 0 : 1;
    key.priority_rank = priority_rank(row);
    key.date = text_of(row.value(QStringLiteral("expiration_date")));
    if (key.date.isEmpty())
        key.date = QStringLiteral("9999-12-31");
    key.name = text_of(row.value(QStringLiteral("employee_full_name"))).toLower();
    key.id = whole_number(row.value(QStringLiteral("id")));
    return key;
}

bool comes_before(const QVariantMap &a, const QVariantMap &b) { return order_key(a) < order_key(b); }

} // namespace deadline_rows
