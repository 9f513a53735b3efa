#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The CSV files the program exports (registers, payroll): UTF-8 with a byte-order mark,
// fields separated by ";", every record ended by CR LF (the last one too), the header
// record first. A field is quoted only when it holds ";", '"', CR or LF; a quote inside
// is doubled and line breaks stay as they are. Nothing else is quoted or changed, so a
// leading "-" or "=" and commas are written bare.

// One field as it stands in a record.
QByteArray csv_field(const QString &value);
// The whole file: byte-order mark, header record, then one record per row.
QByteArray csv_document(const QStringList &header, const QList<QStringList> &rows);
// Writes csv_document to path through a temporary file that replaces path only when every
// byte is written: a failure leaves what was there before and raises DataStorageError.
void write_csv_file(const QString &path, const QStringList &header, const QList<QStringList> &rows);
