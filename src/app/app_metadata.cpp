/*
 * Builds display text from the built-in constants: release notes, requisites, the support link and
 * the window title.
 */
#include "app_metadata.h"

using namespace Qt::StringLiterals;

namespace {

QString or_fallback(const QString &value, const QString &fallback) {
    return value.isEmpty() ? fallback : value;
}

}  // namespace

// first() needs a non-empty list, so RELEASE_HISTORY must keep at least one entry.
ReleaseEntry get_current_release_entry() { return RELEASE_HISTORY.first(); }

// Also runs during static initialization to fill CURRENT_RELEASE_NOTES, so it may read only
// constants defined before that one.
QString build_release_notes_text(const std::optional<ReleaseEntry> &entry) {
    // An entry with just a version set counts as given: its empty change list stays empty, leaving
    // no bullets under the heading.
    const ReleaseEntry release =
        (entry && *entry != ReleaseEntry{}) ? *entry : get_current_release_entry();
    QStringList lines{
        u"Версия: "_s + or_fallback(release.version, APP_VERSION),
        u"Дата сборки: "_s + or_fallback(release.date, BUILD_DATE),
        u"Канал релиза: "_s + or_fallback(release.channel, RELEASE_CHANNEL),
        u"Релиз: "_s + or_fallback(release.title, u"Текущий релиз"_s),
        QString(),
        u"Что нового:"_s,
    };
    for (const QString &change : release.changes)
        lines << u"- "_s + change;
    lines << QString()
          << u"Этот раздел хранится локально и может редактироваться вручную перед коммерческим релизом."_s;
    return lines.join(u'\n');
}

QString build_formatted_requisites() {
    return QStringList{
        OWNER_LEGAL_NAME,
        u"ИНН "_s + OWNER_INN,
        u"ОГРНИП "_s + OWNER_OGRNIP,
        u"Регион: "_s + OWNER_REGION,
    }
        .join(u'\n');
}

QString build_support_mailto_url() { return u"mailto:"_s + SUPPORT_EMAIL; }

// With the present constants this gives "Ортавин Кадрион 0.9.5 - Учет иностранных работников".
QString build_main_window_title() {
    return APP_NAME + u' ' + APP_VERSION + u" - Учет иностранных работников"_s;
}
