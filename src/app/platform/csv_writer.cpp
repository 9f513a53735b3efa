/*
 * Builds a whole semicolon-separated file in memory and then puts it on disk in one step. Each
 * value is escaped on its own, the records are joined after the byte-order mark, and only the
 * finished bytes go to a QSaveFile. Open, write and commit share one failure path that throws.
 */
#include "platform/csv_writer.h"

#include "errors.h"
#include "platform/file_error_text.h"

#include <QDir>
#include <QSaveFile>

QByteArray csv_field(const QString &value) {
    QByteArray bytes = value.toUtf8();
    if (!bytes.contains(';') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    // The inner quotes are doubled before the outer ones are added, or those would be doubled too:
    // a"b becomes a""b, then "a""b".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QByteArray csv_document(const QStringList &header, const QList<QStringList> &rows) {
    QByteArray out("\xEF\xBB\xBF", 3);
    const auto add = [&out](const QStringList &record) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                out += ';';
            out += csv_field(record.at(i));
        }
        out += "\r\n";
    };
    add(header);
    for (const QStringList &row : rows)
        add(row);
    return out;
}

void write_csv_file(const QString &path, const QStringList &header, const QList<QStringList> &rows) {
    const QByteArray bytes = csv_document(header, rows);
    // Binary mode: a text-mode device would turn the LF inside a quoted field into CR LF on Windows.
    QSaveFile file(path);
    const auto fail = [&path, &file] {
        // The reason is taken before cancelWriting, which may itself change the error state.
        const QString reason = file_error_reason(last_system_error(), file.errorString());
        file.cancelWriting();
        throw DataStorageError(QStringLiteral("Не удалось записать файл «%1».").arg(QDir::toNativeSeparators(path)) +
                               u'\n' + reason);
    };
    clear_system_error();
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(bytes) != bytes.size())
        fail();
    if (!file.commit())
        fail();
}
