/*
 * Turns the outcome of a fill by INN into user-facing Russian text without touching any widget.
 * One function sorts a fallback reason into a group, one picks the mode word from the result's
 * flags, and one builds a multi-line tool tip from the diagnostics map. They share no state. The
 * caller passes the mode word into the tool tip, so the tip can use the same word as the caller's
 * own text.
 */
#include "ui/dialogs/employer_inn_lookup_texts.h"

#include "platform/desktop_opener.h"

#include <QStringList>

// Matching is exact and case-sensitive. An empty or unfamiliar reason falls through to
// Unavailable, so a new "switched off" reason must be listed here to be worded as one.
InnReasonGroup inn_reason_group(const QString &fallback_reason) {
    if (fallback_reason == QLatin1String("official_not_found"))
        return InnReasonGroup::NotFound;
    if (fallback_reason == QLatin1String("live_checks_disabled") ||
        fallback_reason == QLatin1String("employer_live_disabled") ||
        fallback_reason == QLatin1String("server_lookup_disabled") ||
        fallback_reason == QLatin1String("official_lookup_disabled"))
        return InnReasonGroup::SwitchedOff;
    return InnReasonGroup::Unavailable;
}

QString inn_result_mode_word(const EmployerAutofillResult &result) {
    // The live flag is tested first: a result with both flags set reads "Онлайн".
    if (result.is_live)
        return QStringLiteral("Онлайн");
    if (result.is_assisted)
        return INN_MODE_ASSISTED;
    return QStringLiteral("Локальная");
}

QString inn_result_tool_tip(const EmployerAutofillResult &result, const QString &mode_word) {
    const QVariantMap &d = result.diagnostics;
    // A missing key yields an empty string, which the lines below treat as "not reported".
    const auto text = [&d](const char *key) { return d.value(QString::fromLatin1(key)).toString(); };

    QStringList lines;
    lines.append(QStringLiteral("Введено в поле: ") + text("raw_input_value"));
    const QString lookup_inn = text("lookup_inn");
    lines.append(QStringLiteral("ИНН для поиска: ") + (lookup_inn.isEmpty() ? result.inn : lookup_inn));
    const QString input_source = text("input_source");
    lines.append(QStringLiteral("Источник значения ИНН: ") +
                 (input_source.isEmpty() || input_source == QLatin1String("current_ui_field")
                      ? QStringLiteral("текущее поле карточки")
                      : input_source));
    lines.append(QStringLiteral("Использовано текущее поле: ") +
                 (d.value(QStringLiteral("used_current_ui_field")).toBool() ? QStringLiteral("да")
                                                                             : QStringLiteral("нет")));
    lines.append(QStringLiteral("Режим: ") + mode_word);
    const qlonglong elapsed_ms = d.value(QStringLiteral("elapsed_ms")).toLongLong();
    // A missing or non-numeric value converts to 0, so the time line is left out rather than
    // showing "0 мс".
    if (elapsed_ms != 0)
        lines.append(QStringLiteral("Время обработки: %1 мс").arg(elapsed_ms));
    const QString failure_stage = text("failure_stage");
    if (!failure_stage.isEmpty())
        lines.append(QStringLiteral("Этап сбоя: ") + failure_stage);
    if (d.value(QStringLiteral("negative_cache_hit")).toBool())
        lines.append(QStringLiteral("Повторная онлайн-попытка пропущена после недавнего сбоя: да"));
    const QString fallback_reason = text("fallback_reason");
    if (!fallback_reason.isEmpty())
        lines.append(QStringLiteral("Причина fallback: ") + fallback_reason);
    if (!result.raw_reference.isEmpty())
        lines.append(QStringLiteral("Диагностика: ") + address_for_display(result.raw_reference));
    return lines.join(QLatin1Char('\n'));
}
