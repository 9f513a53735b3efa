/*
 * Turns a stored path into the absolute path it points to and refuses, with a message, a relative
 * one that leaves the working data folder.
 */
#include "services/stored_path_resolver.h"

#include <QDir>

StoredPathResolution resolve_stored_path(const QString &stored_path, const OptionalPath &root) {
    StoredPathResolution resolution;
    if (stored_path.isEmpty())
        return resolution;
    if (QDir::isAbsolutePath(stored_path)) {
        resolution.path = stored_path;
        return resolution;
    }
    const QString working_root = resolve_working_data_root(root);
    resolution.path = QDir::cleanPath(working_root + QLatin1Char('/') + QDir::fromNativeSeparators(stored_path));
    // Checked after links are resolved, so a link inside the folder that leads out is refused as
    // well.
    if (!is_path_within(resolution.path, working_root)) {
        resolution.outside_working_root = true;
        resolution.refusal_message =
            QStringLiteral("Файл находится за пределами рабочего каталога данных и не будет открыт:\n") +
            QDir::toNativeSeparators(resolution.path);
    }
    return resolution;
}
