#pragma once

// Helpers of the DOCX and XLSX tests: packages are written part by part with our ZIP writer,
// and a LibreOffice run checks that a file opens in a real office program.

#include "platform/zip_archive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <utility>

using Parts = QList<std::pair<QString, QByteArray>>;

inline void write_package(const QString &path, const Parts &parts) {
    ZipWriter writer(path);
    for (const auto &[name, data] : parts)
        writer.add_bytes(name, data, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
    writer.commit();
}

inline Parts read_package(const QString &path) {
    ZipReader reader(path);
    Parts parts;
    for (const ZipEntry &e : reader.entries())
        parts.append({e.name, reader.read(e.index)});
    return parts;
}

inline QByteArray part_of(const Parts &parts, const QString &name) {
    for (const auto &[n, data] : parts)
        if (n == name)
            return data;
    return {};
}

inline QStringList names_of(const Parts &parts) {
    QStringList names;
    for (const auto &p : parts)
        names << p.first;
    return names;
}

inline void write_bytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Converts `file` with LibreOffice ("txt:Text", "csv") into `out_dir`; returns the output's
// bytes, or a null array when the conversion failed. Callers skip when soffice is missing.
inline QByteArray convert_with_libreoffice(const QString &file, const QString &filter, const QString &extension,
                                           const QString &out_dir, QString *log) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QTemporaryDir profile;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                      QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--convert-to"),
                      filter, QStringLiteral("--outdir"), out_dir, file});
    if (!p.waitForFinished(180'000)) {
        p.kill();
        p.waitForFinished(5'000);
    }
    if (log)
        *log = QString::fromUtf8(p.readAll());
    QFile out(out_dir + u'/' + QFileInfo(file).completeBaseName() + u'.' + extension);
    if (!out.open(QIODevice::ReadOnly))
        return {};
    return out.readAll();
}
