#pragma once

class QObject;

// Screens reach the main window (and tests reach their fakes) by what it offers, not by
// its class: the nearest parent, grandparent, ... whose meta-object has a slot or an
// invokable method of that name taking no arguments. The object itself is not asked.
// nullptr when no ancestor has one (a tab or a dialog on its own, as in tests).
QObject *find_ancestor_with_slot(const QObject *start, const char *name);

// Calls that method on the nearest such ancestor; false when there is none. Whatever the
// method throws reaches the caller.
bool invoke_ancestor_slot(const QObject *start, const char *name);
