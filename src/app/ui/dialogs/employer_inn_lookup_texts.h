#pragma once

#include "services/employer_inn_autofill_service.h"

#include <QString>

// How the employer card and its fallback dialog word the outcome of a fill by INN.

// The three groups the fallback reasons fall into.
enum class InnReasonGroup { NotFound, SwitchedOff, Unavailable };
InnReasonGroup inn_reason_group(const QString &fallback_reason);

// "Онлайн", "Ассистированная" or "Локальная".
QString inn_result_mode_word(const EmployerAutofillResult &result);
inline const QString INN_MODE_ASSISTED = QStringLiteral("Ассистированная");

// The status line's tool tip from the result's diagnostics, with the given mode word.
QString inn_result_tool_tip(const EmployerAutofillResult &result, const QString &mode_word);
