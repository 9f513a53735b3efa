#include "services/official_source_locked_template_service.h"

#include "errors.h"

#include <mutex>

using namespace Qt::StringLiterals;

const QStringList OfficialSourceLockedTemplateService::SUPPORTED_TEMPLATE_CODES = {
    u"hire_notification_employer"_s,          u"termination_notification_employer"_s, u"notification_appendix"_s,
    u"patent_activity_notification_worker"_s, u"patent_activity_notification_appendix"_s,
};

// The box-by-box fills are not part of this build yet: no code is filled, and generation
// treats the official DOCX forms as ordinary templates.
bool OfficialSourceLockedTemplateService::supports(const QString &) const { return false; }

std::unique_ptr<RenderedOfficialDocument>
OfficialSourceLockedTemplateService::render_document(const QString &template_code, const QString &,
                                                     const DocumentContext &) const {
    throw InvalidArgumentError(u"Шаблон «"_s + template_code + u"» не поддерживает source-locked генерацию."_s);
}

namespace {

struct ServiceSlot {
    std::mutex mutex;
    std::shared_ptr<OfficialSourceLockedTemplateService> service;
};

ServiceSlot &slot() {
    static ServiceSlot instance;
    return instance;
}

} // namespace

std::shared_ptr<OfficialSourceLockedTemplateService> official_source_locked_template_service() {
    ServiceSlot &s = slot();
    const std::lock_guard lock(s.mutex);
    if (s.service)
        return s.service;
    return std::make_shared<OfficialSourceLockedTemplateService>();
}

void set_official_source_locked_template_service_for_tests(std::shared_ptr<OfficialSourceLockedTemplateService> service) {
    ServiceSlot &s = slot();
    const std::lock_guard lock(s.mutex);
    s.service = std::move(service);
}
