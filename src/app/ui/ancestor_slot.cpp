/*
 * Climbs the QObject parent chain and tests each ancestor's meta-object for the wanted name; the
 * invoking function reuses that search and then calls the match by name.
 */
#include "ui/ancestor_slot.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

namespace {

bool offers(const QObject *object, const QByteArray &name) {
    const QMetaObject *meta = object->metaObject();
    // methodCount() includes inherited methods, so a slot declared in a base class is found as
    // well.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if ((method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method) &&
            method.parameterCount() == 0 && method.name() == name)
            return true;
    }
    return false;
}

}  // namespace

QObject *find_ancestor_with_slot(const QObject *start, const char *name) {
    if (!start || !name)
        return nullptr;
    const QByteArray wanted(name);
    for (QObject *object = start->parent(); object; object = object->parent()) {
        if (offers(object, wanted))
            return object;
    }
    return nullptr;
}

bool invoke_ancestor_slot(const QObject *start, const char *name) {
    QObject *target = find_ancestor_with_slot(start, name);
    if (!target)
        return false;
    // The direct connection runs the method before this returns, so its effects are in place for
    // the caller.
    return QMetaObject::invokeMethod(target, name, Qt::DirectConnection);
}
