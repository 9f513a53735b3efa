#pragma once

#include "services/storage_paths.h"

#include <QString>

// Where a path kept in a row (an attachment, check evidence, a generated document) points.
struct StoredPathResolution {
    // Absolute; empty for an empty stored path.
    QString path;
    // A relative stored path that lands outside the working data folder ("../../x").
    bool outside_working_root = false;
    // The Russian warning that names the path, for a path that must not be opened; empty otherwise.
    QString refusal_message;

    bool can_open() const { return !path.isEmpty() && !outside_working_root; }
};

// The one reading of stored paths: an absolute stored path is taken as it is; a relative one
// is joined to the working data folder (the current one, or `root`) and refused when it
// lands outside it. Rows arrive with restored archives and switched folders, so a stored
// path is never trusted to stay inside on its own.
StoredPathResolution resolve_stored_path(const QString &stored_path, const OptionalPath &root = std::nullopt);
