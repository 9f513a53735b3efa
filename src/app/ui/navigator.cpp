/*
 * Climbs from the given object through its parents; a null start ends at once with nullptr.
 */
#include "ui/navigator.h"

#include <QObject>

Navigator *find_navigator(const QObject *from) {
    for (QObject *object = const_cast<QObject *>(from); object; object = object->parent()) {
        if (auto *navigator = dynamic_cast<Navigator *>(object))
            return navigator;
    }
    return nullptr;
}
