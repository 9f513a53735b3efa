#include "ui/tabs/deadline_row_presentation.h"

#include "repositories/base_repository.h"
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
    const qint64 id = whole_number(row.value(QStringLiteral("employee_id"))).value_or(0);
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

namespace {

// What the rules read of a row, normalized once.
struct RowFacts {
    QString type;
    QString source;
    QString status;
    QString priority;
    bool migration = false;
    bool patent = false;
    bool rkl = false;
    bool urgent = false;
};

RowFacts facts_of(const QVariantMap &row) {
    RowFacts facts;
    facts.type = type_of(row);
    facts.source = source_of(row);
    facts.status = status_of(row);
    facts.priority = priority_of(row);
    static const QString patent_type = TYPE_PATENT.toLower();
    static const QString patent_recheck_type = TYPE_PATENT_RECHECK.toLower();
    static const QString rkl_recheck_type = TYPE_RKL_RECHECK.toLower();
    facts.patent = facts.type == patent_type || facts.type == patent_recheck_type || facts.source == kPatentExpiry ||
                   facts.source == kPatentRecheck;
    facts.rkl = facts.type == rkl_recheck_type || facts.source == kRklRecheck;
    facts.migration = facts.patent || facts.rkl;
    facts.urgent = facts.status == DEADLINE_STATUS_ACTIVE &&
                   (facts.priority == DEADLINE_PRIORITY_CRITICAL || facts.priority == DEADLINE_PRIORITY_HIGH);
    return facts;
}

QString urgency_label(const RowFacts &facts) {
    if (facts.status == DEADLINE_STATUS_EXPIRED)
        return QStringLiteral("Просрочено");
    if (facts.status == DEADLINE_STATUS_COMPLETED)
        return QStringLiteral("Исполнено");
    if (facts.status == DEADLINE_STATUS_ACTIVE)
        return facts.urgent ? QStringLiteral("Скоро") : QStringLiteral("Активно");
    if (facts.status.isEmpty())
        return QStringLiteral("Не указано");
    return facts.status.left(1).toUpper() + facts.status.mid(1);
}

QString context_base(const RowFacts &facts, const QString &comment) {
    const bool expired = facts.status == DEADLINE_STATUS_EXPIRED;
    static const QString patent_type = TYPE_PATENT.toLower();
    static const QString patent_recheck_type = TYPE_PATENT_RECHECK.toLower();
    static const QString rkl_recheck_type = TYPE_RKL_RECHECK.toLower();
    if (facts.type == patent_type) {
        if (expired)
            return QStringLiteral("Патент истёк");
        return facts.urgent ? QStringLiteral("Патент истекает скоро") : QStringLiteral("Контроль срока патента");
    }
    if (facts.type == patent_recheck_type)
        return expired ? QStringLiteral("Просрочена повторная проверка патента")
                       : QStringLiteral("Нужна повторная проверка патента");
    if (facts.type == rkl_recheck_type)
        return expired ? QStringLiteral("Просрочена повторная проверка РКЛ")
                       : QStringLiteral("Нужна повторная проверка РКЛ");
    const QString sentence = comment.section(QLatin1Char('.'), 0, 0).trimmed();
    if (!sentence.isEmpty())
        return sentence;
    if (!facts.type.isEmpty())
        return QStringLiteral("Контроль срока: ") + facts.type;
    return QStringLiteral("Контроль срока");
}

int group_of(const RowFacts &facts) {
    if (facts.status == DEADLINE_STATUS_EXPIRED)
        return 0;
    if (facts.status == DEADLINE_STATUS_ACTIVE)
        return facts.urgent ? 1 : 2;
    return 3;
}

int priority_rank(const QString &priority) {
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

OrderKey order_key(const QVariantMap &row, const RowFacts &facts) {
    OrderKey key;
    key.group = group_of(facts);
    key.migration_rank = facts.migration ? 0 : 1;
    key.priority_rank = priority_rank(facts.priority);
    key.date = text_of(row.value(QStringLiteral("expiration_date")));
    if (key.date.isEmpty())
        key.date = QStringLiteral("9999-12-31");
    key.name = text_of(row.value(QStringLiteral("employee_full_name"))).toLower();
    key.id = whole_number(row.value(QStringLiteral("id"))).value_or(0);
    return key;
}

} // namespace

QVariantMap prepare(QVariantMap record, const QHash<qint64, QString> &location_names, bool patent_jump_available,
                    OrderKey *key) {
    QVariantMap row = std::move(record);
    const RowFacts facts = facts_of(row);
    if (key)
        *key = order_key(row, facts);

    const qint64 employment_id = whole_number(row.value(QStringLiteral("employment_record_id"))).value_or(0);
    const QString location = employment_id > 0 ? location_names.value(employment_id).trimmed() : QString();
    row.insert(QStringLiteral("location_name"), location);
    row.insert(QStringLiteral("is_migration_deadline"), facts.migration);

    const QString employer = text_of(row.value(QStringLiteral("employer_name"))).trimmed();
    const QString owner = joined_non_empty({employer, location}, QStringLiteral(" / "));
    row.insert(QStringLiteral("owner_label"), owner.isEmpty() ? QStringLiteral("Не указано") : owner);
    row.insert(QStringLiteral("urgency_label"), urgency_label(facts));
    row.insert(QStringLiteral("tone_color"), tone_color(facts.status, facts.priority, facts.migration));

    const QString comment = collapsed(row.value(QStringLiteral("comment")));
    QString context = context_base(facts, comment);
    const QString last_check = comment.isEmpty() ? QString() : last_check_value(comment);
    if (!last_check.isEmpty())
        context += QStringLiteral(". Последняя проверка: ") + last_check;

    const QString status_priority = joined_non_empty({facts.status, facts.priority}, QStringLiteral(" / "));
    QString tooltip = context;
    if (!comment.isEmpty() && comment != context)
        tooltip += QLatin1Char('\n') + comment;
    if (!status_priority.isEmpty())
        tooltip += QStringLiteral("\nСтатус основы: ") + status_priority;
    row.insert(QStringLiteral("context_label"), context);
    row.insert(QStringLiteral("context_tooltip"), tooltip);

    QString next_action;
    if (facts.rkl)
        next_action = QStringLiteral("Открыть проверку РКЛ");
    else if (facts.patent)
        next_action = QStringLiteral("Открыть проверку патента");
    else if (employee_id_of(row) > 0)
        next_action = QStringLiteral("Открыть карточку");
    else
        next_action = QStringLiteral("Проверить запись");
    row.insert(QStringLiteral("next_action_label"), next_action);

    QString action_tooltip = QStringLiteral("ПКМ по строке: Открыть карточку работника");
    if (facts.patent)
        action_tooltip += QStringLiteral(", Открыть проверку патента, Приложить доказательство по патенту");
    if (facts.rkl)
        action_tooltip += QStringLiteral(", Открыть проверку РКЛ, Приложить доказательство по РКЛ");
    if (facts.patent && patent_jump_available)
        action_tooltip += QStringLiteral(", Открыть Патентный контур");
    row.insert(QStringLiteral("next_action_tooltip"), action_tooltip);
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

OrderKey order_key(const QVariantMap &row) { return order_key(row, facts_of(row)); }

bool comes_before(const QVariantMap &a, const QVariantMap &b) { return order_key(a) < order_key(b); }

} // namespace deadline_rows
