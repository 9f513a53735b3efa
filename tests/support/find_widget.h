#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// The child of that type and object name under a screen; a missing one fails the test
// with its name instead of crashing it on a null pointer.
template <typename T> T *widget(const QObject *parent, const char *name) {
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        ADD_FAILURE() << "no child named " << name;
        throw std::runtime_error(std::string("no child named ") + name);
    }
    return found;
}
