#pragma once

// Pieces the local and assisted check providers share: how employee data are
// normalised for a check, the evidence part of an assisted result and the
// boundary that turns any failure inside a provider into a result.
#include "services/providers/provider_result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <exception>
#include <functional>

namespace provider_support {

// The decimal digits of a value; every other character is dropped.
QString digits_only(const QVariant &value);
// A passport series as it is checked: its Latin and Cyrillic letters and its decimal digits,
// in their order and case; blanks, punctuation and everything else are dropped. A series of
// digits gives its digits.
QString passport_series_value(const QVariant &value);
// A date in storage form yyyy-MM-dd; a value that is no date gives "".
QString storage_date(const QVariant &value);
// A name trimmed.
QString trimmed_text(const QVariant &value);

// The value a field of the employee's data is checked by: digits for INN, passport
// number and patent series and number, passport_series_value for the passport series,
// storage form for dates, trimmed text otherwise.
QString normalized_field_value(const QVariantMap &form_data, const QString &field_name);

// Labels of the fields of the list whose normalised value is empty, in list order.
QStringList missing_field_labels(const QVariantMap &form_data, const QStringList &fields);

// Last, first and middle name trimmed, empty ones left out, joined by a blank.
QString full_name(const QVariantMap &form_data);
// "-" for an empty value.
QString dash_if_empty(const QString &value);

// The evidence keys that a chosen patent or RKL result takes from the dialog's
// payload; default_attachment_type stands in when the payload names none.
QVariantMap evidence_details(const QVariantMap &payload, const QString &default_attachment_type);
// Evidence already linked, or a file chosen and waiting for the card to be saved.
bool evidence_linked_or_chosen(const QVariantMap &details);

// The text of a patent or RKL result: the summary, one line on the evidence and
// the comment, joined by "\n", empty lines left out.
QString compose_assisted_result_text(const QVariantMap &details);

// The failure a provider answers with when something inside it went wrong.
ProviderResult internal_failure(const QString &field_name, const QString &source_name,
                                const QString &reason);

// Runs a provider's work and never lets an exception out: whatever is raised
// becomes internal_failure with the error's text on a second line.
ProviderResult guarded(const QString &field_name, const QString &source_name,
                       const std::function<ProviderResult()> &work) noexcept;

} // namespace provider_support
