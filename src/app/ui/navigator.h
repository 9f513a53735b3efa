#pragma once

#include <QString>
#include <QVariant>

class QObject;

// Where a jump into the employees tab lands. Empty texts leave that list at its first item
// ("Все"); every list the jump does not name is set back to its first item and the search
// emptied. employee_id above 0 narrows the view to that employee alone.
struct EmployeesJump {
    QString view;           // EmployeesTab::REGISTER_VIEW or PROBLEM_VIEW; empty: the register
    QString preset;         // an item of EmployeesTab::PRESET_ITEMS (register view)
    QString problem_filter; // an item of EmployeesTab::PROBLEM_ITEMS (problem view)
    qint64 employee_id = 0;
};

// Where a jump into deadline control lands. An invalid status or type is "Все"; a status or
// type the list does not hold shows no rows, with that filter named. Every filter the jump
// does not name is set back to "Все" and the search emptied. employee_id above 0 shows that
// employee's deadlines alone (by id, so namesakes stay apart).
struct DeadlinesJump {
    QVariant status;
    QVariant deadline_type;
    qint64 employee_id = 0;
    bool expiring_patents_only = false;
};

// How screens steer one another and tell the window what changed. The main window is the
// one implementation; tests hand a screen a fake. A screen without a navigator (on its own,
// as in some tests) offers no jumps.
class Navigator {
public:
    virtual ~Navigator() = default;

    // Each makes its tab current first (so it refreshes by the tab rule), then sets its filters.
    virtual void show_employees(const EmployeesJump &jump) = 0;
    virtual void show_deadlines(const DeadlinesJump &jump) = 0;
    // employee_id 0: every filter of the queue back to "Все".
    virtual void show_patent_workflow(qint64 employee_id) = 0;
    virtual bool can_show_patent_workflow() const = 0;

    // An employee, its checks, deadlines or attachments changed.
    virtual void employee_data_changed() = 0;
    // The working data was restored or the folder switched.
    virtual void storage_changed() = 0;
    // Between these two, the refreshes asked are held and the tab shown refreshes once.
    virtual void hold_refreshes() = 0;
    virtual void release_refreshes() = 0;
};

// The navigator a widget lies in: the object itself or its nearest parent, grandparent, ...
// that is one (the main window above every screen and the cards they open). nullptr when
// there is none (a screen or a card on its own).
Navigator *find_navigator(const QObject *from);
