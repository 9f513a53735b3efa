#pragma once

#include "platform/file_stamp.h"
#include "services/template_catalog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The version marker kept in the "comments" core property of the production-kind templates.
// Changing it rewrites those files (and the legacy stubs) at the next storage preparation.
inline const QString TEMPLATE_VERSION = QStringLiteral("stavlen-contract-forms-v3");

// The kinds whose templates carry TEMPLATE_VERSION and are rewritten when it differs.
extern const QStringList PRODUCTION_TEMPLATE_KINDS;

// One system template file: where it goes, its title and what it holds.
struct TemplateEntry {
    QString file_name;
    QString title;
    QString kind;

    bool operator==(const TemplateEntry &) const = default;
};

// Stub files of earlier versions: written and refreshed like the others, never registered.
extern const QList<TemplateEntry> LEGACY_TEMPLATE_ENTRIES;

// The kind of a system template file name; "generic" for a name of no kind.
QString template_kind_for_file_name(const QString &file_name);
bool is_production_template_kind(const QString &kind);

// A system template file as it was when it last passed the checks (or was written), and the
// moment that stamp was taken on the file clock.
struct CheckedTemplateFile {
    FileStamp stamp;
    qint64 checked_at_ns = 0;
};
// By full path; kept by the caller between preparations.
using CheckedTemplateFiles = QHash<QString, CheckedTemplateFile>;

// Writes the system DOCX templates into templates/system and keeps them usable: a file is
// written again when it is missing, unreadable, empty, visibly damaged or, for a production
// kind, of another version. A file the user edited stays while it passes those tests.
class SystemTemplateMaintenance {
  public:
    // One entry per catalogue definition in catalogue order, then the legacy stubs.
    static QList<TemplateEntry> build_template_entries(const QList<TemplateDefinition> &definitions);

    // Failures propagate; a failed write ends the call and later entries are not looked at.
    // With `checked`, a file whose stamp is still the settled stamp it had when it last passed
    // is not read again, and every file that passes or is written is recorded there. Gives
    // the number of files written.
    int ensure_system_templates(const QString &folder, const QList<TemplateDefinition> &definitions,
                                CheckedTemplateFiles *checked = nullptr) const;

    bool template_has_obvious_corruption(const QString &path) const;
    bool template_requires_refresh(const QString &path, const TemplateEntry &entry) const;

    // The non-blank texts of a DOCX file: the body's paragraphs, then every cell of the body's
    // tables row by row (nested tables left out), then section by section the paragraphs of the
    // main header and footer. Throws DocxFormatError when the file is no readable DOCX.
    QStringList extract_text(const QString &path) const;

    // Writes the template of `entry` to `path`, replacing what was there. Raises
    // InvalidArgumentError when the written file fails the damage test.
    void write_template(const QString &path, const TemplateEntry &entry) const;
};
