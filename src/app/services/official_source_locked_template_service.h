#pragma once

#include "services/cut_form_fields.h"
#include "services/document_context.h"

#include <QString>
#include <QStringList>

#include <memory>

// An official form filled in memory, written out by one save.
class RenderedOfficialDocument {
public:
    virtual ~RenderedOfficialDocument() = default;
    // Writes the filled form to target_path, whose extension is the source form's. The
    // caller hands a temporary name in the target folder and renames it into place, so a
    // failed save must only throw (a partial file at target_path is removed by the caller).
    virtual void save(const QString &target_path) = 0;
    // The values this fill cut to their boxes; empty when everything fitted.
    virtual CutFormFields cut_fields() const { return {}; }
};

// The five official forms of the migration authority, filled box by box into their own
// source files. Constructed without arguments; reads nothing but the context it is given.
class OfficialSourceLockedTemplateService {
public:
    static const QStringList SUPPORTED_TEMPLATE_CODES;

    virtual ~OfficialSourceLockedTemplateService() = default;

    // Whether render_document fills this template code.
    virtual bool supports(const QString &template_code) const;
    // The filled form for the code from the source form at source_path. A code it does not
    // fill: "Шаблон «{code}» не поддерживает source-locked генерацию." (InvalidArgumentError);
    // a source form that cannot be read or lacks what the fill addresses: the reader's error.
    virtual std::unique_ptr<RenderedOfficialDocument> render_document(const QString &template_code,
                                                                      const QString &source_path,
                                                                      const DocumentContext &context) const;
};

// The service document generation uses: the program's own unless a test installed another.
std::shared_ptr<OfficialSourceLockedTemplateService> official_source_locked_template_service();
// nullptr puts the program's own back.
void set_official_source_locked_template_service_for_tests(std::shared_ptr<OfficialSourceLockedTemplateService> service);
