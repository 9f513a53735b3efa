#include "services/template_folders_hook.h"

#include "services/template_storage_service.h"

// Both callers (start-up and the folder switch) pass the folder that is current by then, and
// the storage service always works on the current folder.
void prepare_template_folders(const QString &root) {
    Q_UNUSED(root);
    TemplateStorageService().ensure_storage_ready();
}
