#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

// How one screen opens the employee card: with the record it read (none for a new
// employee), an optional initial action, its own title and warning for check results that
// could not be stored, and its own refresh after an accepted card.
struct EmployeeCardRequest {
    std::optional<QVariantMap> employee; // none or a record without id: a new employee
    QString initial_action;              // "", "patent_check", "rkl_check", "patent_evidence", "rkl_evidence"
    QString title;                       // of the warning boxes
    QString persist_warning;             // the first line when the check results fail to store
    std::function<void()> refresh;       // after an accepted card; may be empty
};

struct EmployeeCardOutcome {
    bool accepted = false;
    qint64 employee_id = 0; // the stored (or new) id after acceptance
};

// The card protocol every opener follows: the card is built with the opener as parent,
// the initial action runs on a 0 ms timer once the card is up, the card runs through the
// dialog runner, and on acceptance the employee is created or updated (a failure keeps the
// card open with what was typed), the card stores its check results inside the screen's
// guard, and the opener's refresh runs. Where the opener lies in a navigator (the main
// window), it holds the refreshes asked of it over these two steps and refreshes the tab
// shown once at their end.
EmployeeCardOutcome run_employee_card(QWidget *opener, const EmployeeCardRequest &request);
