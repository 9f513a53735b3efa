/*
 * Joins and checks paths and converts them between Qt, native and std::filesystem forms, going
 * through UTF-16 for the latter.
 */
#include "platform/path_utils.h"

#include <QDir>
#include <QFileInfo>

QString join(const QString &folder, const QString &name) {
    QString base = folder;
    // Roots keep their slash: "/" and "C:/" stay whole, while "/data//" shrinks to "/data".
    while (base.size() > 1 && base.endsWith(u'/') && !base.endsWith(QStringLiteral(":/")))
        base.chop(1);
    return base.endsWith(u'/') ? base + name : base + u'/' + name;
}

bool path_exists(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

std::filesystem::path fs_path(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

QString from_fs_path(const std::filesystem::path &path) { return QString::fromStdU16String(path.generic_u16string()); }
