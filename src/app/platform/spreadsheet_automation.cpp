/*
 * Gives callers the automation a test installed, or else the LibreOffice one, with a mutex
 * guarding the slot.
 */
#include "platform/spreadsheet_automation.h"

#include "platform/libreoffice_spreadsheet_automation.h"

#include <mutex>

namespace {

struct AutomationSlot {
    std::mutex mutex;
    std::shared_ptr<SpreadsheetAutomation> automation;
};

AutomationSlot &slot() {
    static AutomationSlot instance;
    return instance;
}

} // namespace

std::shared_ptr<SpreadsheetAutomation> spreadsheet_automation() {
    AutomationSlot &s = slot();
    const std::lock_guard lock(s.mutex);
    if (s.automation)
        return s.automation;
    // The default is not kept in the slot, so each such call returns a new object that shares no
    // state through it.
    return std::make_shared<LibreOfficeSpreadsheetAutomation>();
}

void set_spreadsheet_automation_for_tests(std::shared_ptr<SpreadsheetAutomation> automation) {
    AutomationSlot &s = slot();
    const std::lock_guard lock(s.mutex);
    s.automation = std::move(automation);
}
