/*
 * Holds the checklists of the workflow types and the rules that reduce item records to labels,
 * problem texts and a workflow status. The functions work only on the maps and lists passed in and
 * read nothing from storage. An item's evaluated state becomes a map through to_record, and the
 * summaries read the same keys back. workflow_readiness has to run before derive_workflow_status,
 * which takes its label as an argument. Stored statuses are respected only in part: an advanced
 * item status and an archived workflow survive, while other results are worked out anew.
 */
#include "services/patent_workflow_model.h"

#include "repositories/base_repository.h"
#include "services/field_verification_service_constants.h"

using namespace Qt::StringLiterals;

namespace patent_workflow {

// Each code must be known to PatentWorkflowItemEvaluator::evaluate_item, directly or through
// TEMPLATE_ITEM_CODES. A code may stand on both lists, as notification_appendix and postal_packet
// do, so a code alone does not identify the workflow type.
const QMap<QString, QList<WorkflowItemDefinition>> WORKFLOW_ITEMS = {
    {TYPE_HIRE,
     {
         {u"employee_card_filled"_s, u"Карточка работника заполнена"_s, u"Данные"_s, 1},
         {u"employer_card_filled"_s, u"Карточка работодателя заполнена"_s, u"Данные"_s, 1},
         {u"employment_created"_s, u"Трудоустройство создано"_s, u"Данные"_s, 1},
         {u"inn_verification"_s, u"Проверка ИНН"_s, u"Проверки"_s, 1},
         {u"patent_verification"_s, u"Проверка патента"_s, u"Проверки"_s, 1},
         {u"rkl_verification"_s, u"Проверка РКЛ"_s, u"Проверки"_s, 1},
         {u"hire_notification_employer"_s, u"Уведомление работодателя о приеме"_s, u"Документы"_s, 1},
         {u"notification_appendix"_s, u"Приложение к уведомлению работодателя"_s, u"Документы"_s, 1},
         {u"patent_activity_notification_worker"_s, u"Уведомление по патенту для работника"_s, u"Документы"_s, 1},
         {u"patent_activity_notification_appendix"_s, u"Приложение к уведомлению по патенту"_s, u"Документы"_s, 1},
         {u"postal_packet"_s, u"Почтовый пакет"_s, u"Документы"_s, 0},
         {u"employee_questionnaire"_s, u"Анкета работника"_s, u"Документы"_s, 0},
         {u"employee_document_checklist"_s, u"Чек-лист документов"_s, u"Документы"_s, 0},
         {u"employee_attachments"_s, u"Вложения по работнику"_s, u"Вложения"_s, 0},
         {u"supporting_documents"_s, u"Медкнижка / полис / ИНН / СНИЛС"_s, u"Вложения"_s, 0},
     }},
    {TYPE_TERMINATION,
     {
         {u"termination_notification_employer"_s, u"Уведомление работодателя о прекращении"_s, u"Документы"_s, 1},
         {u"notification_appendix"_s, u"Приложение к уведомлению"_s, u"Документы"_s, 1},
         {u"postal_packet"_s, u"Почтовый пакет"_s, u"Документы"_s, 0},
         {u"closing_actions_check"_s, u"Проверка закрывающих действий"_s, u"Закрытие"_s, 1},
         {u"archive_or_status_change"_s, u"Архивирование / перевод статуса работника"_s, u"Закрытие"_s, 0},
     }},
};

// Items that stand for one document template each. postal_packet is not among them because it
// covers three templates and has its own rule.
const QStringList TEMPLATE_ITEM_CODES = {
    u"hire_notification_employer"_s,          u"termination_notification_employer"_s,
    u"notification_appendix"_s,               u"patent_activity_notification_worker"_s,
    u"patent_activity_notification_appendix"_s, u"employee_questionnaire"_s,
    u"employee_document_checklist"_s,
};

// An unknown type gives an empty list, which workflow_readiness then labels as missing.
QList<WorkflowItemDefinition> workflow_item_definitions(const QString &workflow_type) {
    return WORKFLOW_ITEMS.value(workflow_type);
}

// An absent document id is written as an invalid QVariant, so the key is there in any case. The
// document record itself is not passed on.
QVariantMap WorkflowItemState::to_record() const {
    return {
        {keys::READINESS_STATUS, readiness_status},
        {keys::AUTO_ITEM_STATUS, auto_item_status},
        {keys::PROBLEM_TEXT, problem_text},
        {keys::GENERATED_DOCUMENT_ID, generated_document_id ? QVariant(*generated_document_id) : QVariant()},
        {keys::GENERATED_DOCUMENT_NAME, generated_document_name},
        {keys::GENERATED_FILE_PATH, generated_file_path},
        {keys::DUE_DATE, due_date},
    };
}

// Trimming and lower case serve the lookup only; a stored status that is kept goes back exactly as
// it was stored.
QString merge_item_status(const QString &stored_status, const QString &auto_status) {
    if (ADVANCED_ITEM_STATUSES.contains(stored_status.trimmed().toLower()))
        return stored_status;
    return auto_status;
}

namespace {

// " 1 " is required and "0" is not; an absent flag reads as an empty text, fails to parse and is
// not required either.
bool is_required(const QVariantMap &item) {
    // An integer read of the flag: a text that is no number counts as 0.
    const QVariant flag = item.value(keys::IS_REQUIRED);
    bool ok = false;
    const qlonglong value = flag.toString().trimmed().toLongLong(&ok);
    return ok && value != 0;
}

// Only required items decide while there are any: two required ready and an optional one missing
// is still ready, but one required ready and one missing is partial. Partial needs at least one
// item that is ready or partial.
ReadinessLabel readiness_over(const RecordList &items, const QString &ready_label) {
    RecordList relevant;
    for (const QVariantMap &item : items)
        if (is_required(item))
            relevant << item;
    // With nothing required, all the items decide instead.
    if (relevant.isEmpty())
        relevant = items;

    // Starting from true on an empty list would report ready for a checklist without items.
    bool all_ready = !relevant.isEmpty();
    bool any_progress = false;
    for (const QVariantMap &item : relevant) {
        QString readiness = record_text(item, keys::READINESS_STATUS);
        // An item that was never evaluated holds the whole back just as a missing one does.
        if (readiness.isEmpty())
            readiness = ITEM_MISSING;
        if (readiness != ITEM_READY)
            all_ready = false;
        if (readiness == ITEM_READY || readiness == ITEM_PARTIAL)
            any_progress = true;
    }
    if (all_ready)
        return {ready_label, TONE_SUCCESS};
    if (any_progress)
        return {WORKFLOW_PARTIAL, TONE_WARNING};
    return {WORKFLOW_MISSING, TONE_DANGER};
}

// Shared by grouped and problem_summary, so items without a group land under the same heading in
// both.
QString group_of(const QVariantMap &item) {
    const QString group = record_text(item, keys::ITEM_GROUP);
    return group.isEmpty() ? GROUP_OTHER : group;
}

// Groups in the order of their first member, members in their order.
QList<QPair<QString, RecordList>> grouped(const RecordList &items) {
    // A list searched by name rather than a map, which would sort the groups. Members of one group
    // need not stand next to each other.
    QList<QPair<QString, RecordList>> groups;
    for (const QVariantMap &item : items) {
        const QString group = group_of(item);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == group; });
        if (it == groups.end())
            groups.append({group, {item}});
        else
            it->second.append(item);
    }
    return groups;
}

} // namespace

ReadinessLabel workflow_readiness(const RecordList &items) { return readiness_over(items, WORKFLOW_READY); }

// The rule about required items applies inside each group, so a group without any is judged by all
// its members even when other groups have some.
QVariantList group_summaries(const RecordList &items) {
    QVariantList out;
    for (const auto &[group, members] : grouped(items)) {
        const ReadinessLabel readiness = readiness_over(members, GROUP_READY);
        out << QVariantMap{{keys::GROUP, group}, {keys::LABEL, readiness.label}, {keys::TONE, readiness.tone}};
    }
    return out;
}

// Two texts in group A and one in group B give "A:", "- x", "- y", a blank line, "B:", "- z", with
// a count of 3. Without problems the text is empty and the count 0.
ProblemSummary problem_summary(const RecordList &items) {
    QList<QPair<QString, QStringList>> groups;
    int count = 0;
    for (const QVariantMap &item : items) {
        const QString text = record_text(item, keys::PROBLEM_TEXT);
        if (text.trimmed().isEmpty())
            continue;
        ++count;
        const QString group = group_of(item);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == group; });
        if (it == groups.end())
            groups.append({group, {text}});
        else
            it->second.append(text);
    }
    QStringList lines;
    for (const auto &[group, texts] : groups) {
        lines << group + u':';
        for (const QString &text : texts)
            lines << u"- "_s + text;
        // The blank line parts this group from the next; the trim at the end removes the one after
        // the last group.
        lines << QString();
    }
    return {lines.join(u'\n').trimmed(), count};
}

// The first match wins: archived, completed, ready, partial, then draft or in progress. Archive is
// the one stored status that holds whatever the items say.
QString derive_workflow_status(const QString &stored_status, const RecordList &items,
                               const QString &readiness_label) {
    const QString stored = stored_status.trimmed().toLower();
    if (stored == STATUS_ARCHIVE)
        return STATUS_ARCHIVE;

    static const QStringList closed = {ITEM_STATUS_FILED, ITEM_STATUS_DONE, ITEM_STATUS_SKIPPED};
    // Needed because all_required_closed stays true when no item is required; such a workflow
    // would otherwise count as completed.
    bool any_required = false;
    bool all_required_closed = true;
    bool any_progress = false;
    for (const QVariantMap &item : items) {
        const QString status = record_text(item, keys::ITEM_STATUS);
        if (is_required(item)) {
            any_required = true;
            if (!closed.contains(status))
                all_required_closed = false;
        }
        const QString readiness = record_text(item, keys::READINESS_STATUS);
        // A generated document is progress by itself, even when the item's status and readiness
        // show none.
        if (status != ITEM_STATUS_NOT_STARTED || readiness == ITEM_READY || readiness == ITEM_PARTIAL ||
            record_id(item, keys::GENERATED_DOCUMENT_ID))
            any_progress = true;
    }
    // Tested before readiness, so a workflow whose required items were all skipped is completed
    // though its data may be incomplete.
    if (any_required && all_required_closed)
        return STATUS_COMPLETED;
    if (readiness_label == WORKFLOW_READY)
        return STATUS_READY;
    if (any_progress)
        return STATUS_PARTIAL;
    // A draft stays a draft only until the first progress; other stored statuses become in
    // progress here.
    return stored == STATUS_DRAFT ? STATUS_DRAFT : STATUS_IN_PROGRESS;
}

// A filter that is not set lets everything through, and those that are set must all match.
bool matches_filters(const QVariantMap &filters, const QVariantMap &snapshot) {
    for (const QString &key : {keys::EMPLOYEE_ID, keys::EMPLOYER_ID}) {
        if (const auto wanted = record_id(filters, key))
            if (record_id(snapshot, key) != wanted)
                return false;
    }
    for (const QString &key : {keys::WORKFLOW_TYPE, keys::WORKFLOW_STATUS}) {
        const QString wanted = record_text(filters, key);
        // The trim only decides whether a filter is set; the comparison itself uses the text
        // unchanged.
        if (!wanted.trimmed().isEmpty() && record_text(snapshot, key) != wanted)
            return false;
    }
    return true;
}

// Blank parts are dropped before joining, so a missing middle name leaves no extra space and an
// empty record gives an empty name.
QString worker_full_name(const QVariantMap &employee) {
    QStringList parts;
    for (const QString &key : {u"last_name"_s, u"first_name"_s, u"middle_name"_s}) {
        const QString part = record_text(employee, key).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u' ');
}

} // namespace patent_workflow
