#pragma once

#include "repositories/settings_repository.h"

#include <QString>

inline const QString PRODUCT_LAST_SEEN_VERSION_KEY = QStringLiteral("product_last_seen_version");

struct ReleaseInfo {
    bool should_show_whats_new = false;
    QString current_release_notes_text;
};

// Whether the installed version's release notes were shown already. Built-in data
// and one setting; no network.
class ReleaseInfoService {
public:
    ReleaseInfo get_release_info() const;
    void mark_current_version_seen() const;

private:
    SettingsRepository m_settings;
};
