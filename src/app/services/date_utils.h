#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <optional>

// Dates travel between services and live in the database as "yyyy-MM-dd" text;
// they are shown and typed as "dd.MM.yyyy". The empty text is a missing date.

// Reads any value as a calendar date: a QDate is itself, a QDateTime gives its
// date as written (no zone conversion), anything else is read as text: ISO 8601
// first, then the fixed day/month/year layouts, then a run of exactly eight
// digits (DDMMYYYY, then YYYYMMDD). Never throws.
std::optional<QDate> parse_date_value(const QVariant &value);

// "dd.MM.yyyy", or the empty text when the value is no date.
QString format_date_for_ui(const QVariant &value);

// "yyyy-MM-dd", or the empty text when the value is no date.
QString normalize_date_for_storage(const QVariant &value);

// The storage form of a date field, or the empty text for an empty optional
// field. Throws DateValidationError naming the field by its label.
QString validate_date_value(const QVariant &value, const QString &label, bool required = false);

// A time stamp shown as "dd.MM.yyyy HH:mm" (a date alone counts as midnight).
// No value or blank text gives the empty text; a text that is no ISO 8601 date
// or date and time comes back exactly as it was given.
QString format_datetime_for_ui(const QVariant &value);

// Strict ISO 8601 reader for a whole text (no trimming). Accepts calendar dates
// (2024-01-05, 20240105) and week dates (2024-W01-5, 2024-W01, 2024W015,
// 2024W01), optionally followed by one separator character of any kind and a
// time (hh, hh:mm, hh:mm:ss, hh:mm:ss.ffffff or the basic hhmm, hhmmss,
// hhmmss.ffffff; "." or "," before a fraction of one to six digits) with an
// optional zone ("Z", ±hh, ±hh:mm, ±hhmm). Years have exactly four digits.
// The result is the wall-clock value as written, as a local QDateTime; the zone
// is dropped, never applied. A date alone gives midnight. "24:00" (with zero
// minutes, seconds and fraction) is the end of the written day and reads as
// 23:59:59.999 of that same day, so the date never moves.
std::optional<QDateTime> parse_iso_datetime(const QString &text);

// The fixed text layouts tried after ISO 8601, in order; exposed so that tests
// can check that every pattern compiles.
const QList<QRegularExpression> &date_text_patterns();
