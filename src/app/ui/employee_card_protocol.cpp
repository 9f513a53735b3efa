/*
 * Runs one employee card from opening to refresh: the store step writes the employee while the
 * card is open, and the check results follow after it closes, since they need the id that step
 * leaves in the outcome.
 */
#include "ui/employee_card_protocol.h"

#include "repositories/employee_repository.h"
#include "ui/dialog_runner.h"
#include "ui/dialogs/employee_dialog.h"
#include "ui/navigator.h"
#include "ui/refresh_hold.h"
#include "ui/ui_guard.h"

#include <QPointer>
#include <QTimer>

EmployeeCardOutcome run_employee_card(QWidget *opener, const EmployeeCardRequest &request) {
    EmployeeDialog card(opener, request.employee);
    const qint64 existing_id = card.employee_id();
    EmployeeCardOutcome outcome;
    EmployeeRepository repository;
    card.set_store_step([&](const QVariantMap &data) {
        // existing_id stays unchanged when a create fails, so the next attempt creates again.
        if (existing_id > 0) {
            repository.update(existing_id, data);
            outcome.employee_id = existing_id;
        } else {
            outcome.employee_id = repository.create(data);
        }
    });
    if (!request.initial_action.isEmpty()) {
        const QString action = request.initial_action;
        const QString title = request.title;
        QPointer<EmployeeDialog> target(&card);
        // The timer fires only once the card's event loop runs, so it must be set before the card
        // is run; its action and title are copies.
        QTimer::singleShot(0, &card, [target, action, title] {
            if (!target)
                return;
            guard(target, title, QStringLiteral("Не удалось выполнить проверку."),
                  [target, action] { target->run_initial_action(action); });
        });
    }
    outcome.accepted = DialogRunner::accepted(card);
    if (!outcome.accepted)
        return {};
    const QVariantMap data = card.get_data();
    // The card tells the navigator once its checks are stored, and the opener refreshes
    // after: the tab shown refreshes once for both.
    const RefreshHold hold(find_navigator(opener));
    // The employee is already stored here, so a failure only warns and the refresh below still
    // runs.
    guard(opener, request.title, request.persist_warning,
          [&] { card.persist_verifications(outcome.employee_id, data); });
    if (request.refresh)
        guard(opener, request.title, QStringLiteral("Не удалось обновить данные."), request.refresh);
    return outcome;
}
