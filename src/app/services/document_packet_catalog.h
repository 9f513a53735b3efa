#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A fixed set of documents generated together for one employee.
struct PacketProfile {
    QString profile_code;
    QString profile_name;
    QString description;
    QStringList template_codes; // in packet order
};

extern const QList<PacketProfile> PACKET_PROFILES;
extern const QMap<QString, PacketProfile> PACKET_PROFILE_BY_CODE;
