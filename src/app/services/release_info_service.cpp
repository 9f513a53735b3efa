/*
 * Compares the stored last-seen version with the built-in one; marking the current version seen
 * stores it, so the next comparison finds them equal.
 */
#include "services/release_info_service.h"

#include "app_metadata.h"

ReleaseInfo ReleaseInfoService::get_release_info() const {
    ReleaseInfo info;
    info.should_show_whats_new = m_settings.get_value(PRODUCT_LAST_SEEN_VERSION_KEY, QString()) != APP_VERSION;
    info.current_release_notes_text = CURRENT_RELEASE_NOTES;
    return info;
}

void ReleaseInfoService::mark_current_version_seen() const {
    m_settings.set_value(PRODUCT_LAST_SEEN_VERSION_KEY, APP_VERSION);
}
