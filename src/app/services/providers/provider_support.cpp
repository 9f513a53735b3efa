/*
 * Cleans form values for the check providers, builds their evidence record and text, and turns
 * exceptions into results. normalized_field_value picks the cleaning by field name, and
 * missing_field_labels relies on it to decide what counts as empty. evidence_details writes the
 * keys that evidence_linked_or_chosen and compose_assisted_result_text later read, so these three
 * must agree on key names. guarded wraps a provider's work and falls back on internal_failure when
 * something is thrown.
 */
#include "services/providers/provider_support.h"

#include "errors.h"
#include "services/date_utils.h"
#include "services/employee_helpers.h"
#include "services/field_verification_service_constants.h"
#include "services/time_utils.h"

#include <QSet>

namespace provider_support {

namespace {

// passport_series is absent because it may contain letters; normalized_field_value handles it
// separately.
const QSet<QString> &digit_fields() {
    static const QSet<QString> fields = {
        QStringLiteral("inn"),
        QStringLiteral("passport_number"),
        QStringLiteral("patent_series"),
        QStringLiteral("patent_number"),
    };
    return fields;
}

const QSet<QString> &date_fields() {
    static const QSet<QString> fields = {
        QStringLiteral("birth_date"),
        QStringLiteral("passport_issue_date"),
        QStringLiteral("patent_issue_date"),
    };
    return fields;
}

} // namespace

QString digits_only(const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    // The result stays text, so leading zeros survive: "007-12" gives "00712".
    const QString text = value.toString();
    QString digits;
    digits.reserve(text.size());
    for (const QChar ch : text) {
        // Only the ASCII digits: other scripts' digits are no part of a document number.
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            digits.append(ch);
        }
    }
    return digits;
}

// Keeps digits and Latin or Cyrillic letters in their order and case, so "iv-ab 12" becomes
// "ivab12".
QString passport_series_value(const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    // A letter typed as a base letter and a combining mark is one letter.
    const QString text = value.toString().normalized(QString::NormalizationForm_C);
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text) {
        const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        const bool letter =
            ch.isLetter() && (ch.script() == QChar::Script_Latin || ch.script() == QChar::Script_Cyrillic);
        if (digit || letter) {
            kept.append(ch);
        }
    }
    return kept;
}

QString storage_date(const QVariant &value) {
    // An absent date gives an empty text without reaching the date conversion.
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    return normalize_date_for_storage(value);
}

QString trimmed_text(const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        return QString();
    }
    return value.toString().trimmed();
}

QString normalized_field_value(const QVariantMap &form_data, const QString &field_name) {
    // A key missing from the form yields an invalid variant, which each of the cleaners below
    // turns into an empty text.
    const QVariant value = form_data.value(field_name);
    if (field_name == QLatin1String("passport_series")) {
        return passport_series_value(value);
    }
    if (digit_fields().contains(field_name)) {
        return digits_only(value);
    }
    if (date_fields().contains(field_name)) {
        return storage_date(value);
    }
    // Names in none of the lists, such as last_name, are only trimmed; a new numeric or date field
    // has to be added to its list to be cleaned as one.
    return trimmed_text(value);
}

QStringList missing_field_labels(const QVariantMap &form_data, const QStringList &fields) {
    QStringList labels;
    for (const QString &field : fields) {
        // Judged after cleaning, so an inn typed as "---" is reported missing. The labels keep the
        // order of the given fields.
        if (normalized_field_value(form_data, field).isEmpty()) {
            labels.append(employee_field_label(field));
        }
    }
    return labels;
}

QString full_name(const QVariantMap &form_data) {
    QStringList parts;
    for (const char *key : {"last_name", "first_name", "middle_name"}) {
        const QString part = trimmed_text(form_data.value(QLatin1String(key)));
        // Skipping empty parts avoids doubled or trailing blanks when, say, the middle name is not
        // filled in.
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString dash_if_empty(const QString &value) {
    // Blanks alone are not replaced, so callers pass values that are already trimmed.
    return value.isEmpty() ? QStringLiteral("-") : value;
}

// Inserts every evidence key whether or not the payload has it, so readers of the record find the
// full set.
QVariantMap evidence_details(const QVariantMap &payload, const QString &default_attachment_type) {
    QVariantMap details;
    details.insert(QStringLiteral("verification_comment"), trimmed_text(payload.value(QStringLiteral("verification_comment"))));

    QVariant attachment_id; // null unless the payload names a readable id
    bool has_nonzero_id = false;
    const QVariant given_id = payload.value(QStringLiteral("evidence_attachment_id"));
    if (given_id.isValid() && !given_id.isNull()) {
        bool ok = false;
        // " 15 " is stored as 15 and marks evidence as present. "0" is stored as 0 but does not
        // count as evidence, and "abc" leaves the id null.
        const qint64 id = given_id.toString().trimmed().toLongLong(&ok);
        if (ok) {
            attachment_id = id;
            has_nonzero_id = id != 0;
        }
    }
    details.insert(QStringLiteral("evidence_present"), has_nonzero_id);
    details.insert(QStringLiteral("evidence_attachment_id"), attachment_id);
    details.insert(QStringLiteral("evidence_file_name"), trimmed_text(payload.value(QStringLiteral("evidence_file_name"))));
    details.insert(QStringLiteral("pending_evidence_file_path"),
                   trimmed_text(payload.value(QStringLiteral("pending_evidence_file_path"))));
    const QString attachment_type = trimmed_text(payload.value(QStringLiteral("evidence_attachment_type")));
    details.insert(QStringLiteral("evidence_attachment_type"),
                   attachment_type.isEmpty() ? default_attachment_type : attachment_type);
    return details;
}

// A file chosen but not yet linked counts too, although evidence_present is false for it.
bool evidence_linked_or_chosen(const QVariantMap &details) {
    return details.value(QStringLiteral("evidence_present")).toBool()
        || !trimmed_text(details.value(QStringLiteral("pending_evidence_file_path"))).isEmpty();
}

// Puts the summary first, then exactly one line about the evidence, then the comment; an empty
// summary or comment leaves no blank line.
QString compose_assisted_result_text(const QVariantMap &details) {
    QStringList lines;
    const QString summary = trimmed_text(details.value(QStringLiteral("summary_text")));
    if (!summary.isEmpty()) {
        lines.append(summary);
    }
    // A linked attachment takes precedence over a waiting file, so the text mentions one of them
    // even when the details hold both.
    if (details.value(QStringLiteral("evidence_present")).toBool()) {
        const QString file_name = trimmed_text(details.value(QStringLiteral("evidence_file_name")));
        lines.append(file_name.isEmpty() ? QStringLiteral("Доказательство приложено.")
                                         : QStringLiteral("Доказательство приложено: %1.").arg(file_name));
    } else if (!trimmed_text(details.value(QStringLiteral("pending_evidence_file_path"))).isEmpty()) {
        lines.append(QStringLiteral("Файл доказательства выбран и будет привязан после сохранения карточки."));
    } else {
        lines.append(QStringLiteral("Доказательство проверки не приложено."));
    }
    const QString comment = trimmed_text(details.value(QStringLiteral("verification_comment")));
    if (!comment.isEmpty()) {
        lines.append(QStringLiteral("Комментарий: %1").arg(comment));
    }
    return lines.join(QLatin1Char('\n'));
}

ProviderResult internal_failure(const QString &field_name, const QString &source_name, const QString &reason) {
    ProviderResult result;
    result.success = false;
    result.status = STATUS_ERROR;
    result.source_name = source_name;
    result.result_text = QStringLiteral("Проверку не удалось выполнить из-за внутренней ошибки.");
    // A blank reason adds nothing, and the user sees just the fixed first sentence.
    if (!reason.trimmed().isEmpty()) {
        result.result_text += QLatin1Char('\n') + reason.trimmed();
    }
    result.field_name = field_name;
    // Has its own handler so that a failing clock call does not cost the caller the message
    // already built.
    try {
        result.checked_at = now_timestamp();
    } catch (...) {
        // The time stamp stays empty; the answer itself must still come back.
    }
    return result;
}

// Being noexcept, an exception that escaped would end the program, so both levels of try must
// stay.
ProviderResult guarded(const QString &field_name, const QString &source_name,
                       const std::function<ProviderResult()> &work) noexcept {
    try {
        // The inner handlers build texts and can throw themselves. Handlers of the same try do not
        // catch that, so the outer one does.
        try {
            return work();
        } catch (const UserError &error) {
            // Caught ahead of std::exception so that the text comes from message() and not from
            // what().
            return internal_failure(field_name, source_name, error.message());
        } catch (const std::exception &error) {
            return internal_failure(field_name, source_name, QString::fromUtf8(error.what()));
        } catch (...) {
            return internal_failure(field_name, source_name, QString());
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): the bare minimum.
        ProviderResult result;
        // success keeps its default of false; the text and time stamp stay empty.
        result.status = STATUS_ERROR;
        result.field_name = field_name;
        result.source_name = source_name;
        return result;
    }
}

} // namespace provider_support
