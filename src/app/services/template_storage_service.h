#pragma once

#include "database/sqlite_db.h"
#include "repositories/document_template_repository.h"
#include "services/system_template_maintenance.h"

#include <QList>
#include <QString>

// The template side of the working data folder: the templates and exports folders, the
// system templates in templates/system, the custom templates the user puts in
// templates/custom, and the registry rows of both in document_templates. Every call works on
// the working data folder that is current at that moment.
//
// A service remembers what its last preparation found, so that the next one of the same
// folder and database reads only what changed: a system template file is checked again when
// its stamp differs (written, replaced, removed), and the registry is synchronised again when
// the set of custom files differs or a row is no longer as the sync left it. The first
// preparation of a service does everything. Use one service on one thread at a time.
class TemplateStorageService {
  public:
    TemplateStorageService() = default;

    // Creates templates, templates/system, templates/custom and exports, writes the system
    // templates that need it and brings the registry in step. Failures propagate; when the
    // templates step fails, the registry is left as it was.
    void ensure_storage_ready() const;
    // The same with the registry read and written on db, the caller's connection, which must
    // not be inside a transaction: the sync runs in a transaction of its own on it.
    void ensure_storage_ready(SqliteConnection &db) const;

    // ensure_storage_ready in its two steps, for a caller that does the file side while its
    // connection opens: the folders and system templates, then the registry on db.
    struct PreparedFolders {
        QString root;
        QList<bool> custom_files; // per catalogue entry: templates/custom holds its file
        int templates_written = 0; // system template files written anew
    };
    PreparedFolders prepare_folders() const;
    void prepare_registry(SqliteConnection &db, const PreparedFolders &folders) const;

    // Upserts the system row of every catalogue entry (active again at every sync), and its
    // custom row while templates/custom holds a file of the entry's name; without that file
    // the entry's custom rows are set inactive. Rows of other codes stay as they are. One
    // transaction: a failure leaves every row as it was.
    void sync_registry() const;
    void sync_registry(SqliteConnection &db) const;

    // A full path as it is; else the path inside the working data folder when something is
    // there, else inside the program's resource folder when something is there, else the
    // working data folder's path, which then names nothing.
    QString resolve_relative_path(const QString &relative_path) const;

  private:
    // What the last successful preparation saw.
    struct Prepared {
        bool registry_in_step = false;
        QString registry_root;
        QString database;
        QList<bool> custom_files; // per catalogue entry: templates/custom holds its file
        CheckedTemplateFiles system_files;
    };

    int prepare_templates(const QString &root) const;
    void sync_registry(SqliteConnection &db, const QString &root, const QList<bool> &custom_files) const;
    bool registry_as_synced(SqliteConnection &db, const QList<bool> &custom_files) const;

    DocumentTemplateRepository template_repository;
    SystemTemplateMaintenance system_template_maintenance;
    mutable Prepared m_prepared;
};
