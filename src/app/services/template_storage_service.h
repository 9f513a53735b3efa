#pragma once

#include "repositories/document_template_repository.h"
#include "services/system_template_maintenance.h"

#include <QString>

// The template side of the working data folder: the templates and exports folders, the
// system templates in templates/system, the custom templates the user puts in
// templates/custom, and the registry rows of both in document_templates. Keeps no state:
// every call works on the working data folder that is current at that moment.
class TemplateStorageService {
  public:
    TemplateStorageService() = default;

    // Creates templates, templates/system, templates/custom and exports, writes the system
    // templates that need it and brings the registry in step. Failures propagate; when the
    // templates step fails, the registry is left as it was.
    void ensure_storage_ready() const;

    // Upserts the system row of every catalogue entry (active again at every sync), and its
    // custom row while templates/custom holds a file of the entry's name; without that file
    // the entry's custom rows are set inactive. Rows of other codes stay as they are.
    void sync_registry() const;

    // A full path as it is; else the path inside the working data folder when something is
    // there, else inside the program's resource folder when something is there, else the
    // working data folder's path, which then names nothing.
    QString resolve_relative_path(const QString &relative_path) const;

  private:
    DocumentTemplateRepository template_repository;
    SystemTemplateMaintenance system_template_maintenance;
};
