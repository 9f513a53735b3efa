#pragma once

#include "ui/navigator.h"

#include <QList>
#include <QWidget>

#include <algorithm>

// A navigator that records what screens ask of it. It is a widget, so that a screen (and
// the cards it opens) can lie inside it and find it as they find the main window.
class FakeNavigator : public QWidget, public Navigator {
public:
    QList<EmployeesJump> employees_jumps;
    QList<DeadlinesJump> deadlines_jumps;
    QList<qint64> patent_jumps;
    bool patent_available = true;
    int employee_data_changes = 0;
    int storage_changes = 0;
    int holds = 0;     // held now
    int max_holds = 0; // the most held at once

    void show_employees(const EmployeesJump &jump) override { employees_jumps.append(jump); }
    void show_deadlines(const DeadlinesJump &jump) override { deadlines_jumps.append(jump); }
    void show_patent_workflow(qint64 employee_id) override { patent_jumps.append(employee_id); }
    bool can_show_patent_workflow() const override { return patent_available; }
    void employee_data_changed() override { ++employee_data_changes; }
    void storage_changed() override { ++storage_changes; }
    void hold_refreshes() override { max_holds = std::max(max_holds, ++holds); }
    void release_refreshes() override { --holds; }
};
