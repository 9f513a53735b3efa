#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// Tells a row of generated_documents that records an internal migration-control
// packet or summary from an ordinary document.

inline const QString MIGRATION_CONTROL_SUMMARY_TEMPLATE_CODE = QStringLiteral("employee_migration_control_summary");
inline const QString MIGRATION_CONTROL_SUMMARY_TEMPLATE_NAME = QStringLiteral("Сводка миграционного контроля сотрудника");
inline const QString MIGRATION_CONTROL_SUMMARY_ARTIFACT_LABEL = QStringLiteral("Внутренняя сводка");
inline const QString MIGRATION_CONTROL_PACKET_TEMPLATE_CODE = QStringLiteral("employee_migration_control_packet");
inline const QString MIGRATION_CONTROL_PACKET_TEMPLATE_NAME = QStringLiteral("Пакет миграционного контроля сотрудника");
inline const QString MIGRATION_CONTROL_PACKET_DOCUMENT_TYPE = QStringLiteral("Внутренний пакет");
// The file that a packet's row points to.
inline const QString MIGRATION_CONTROL_PACKET_ENTRY_FILE_NAME = QStringLiteral("manifest.txt");
inline const QString MIGRATION_CONTROL_PACKET_ARTIFACT_LABEL = QStringLiteral("Внутренний пакет");
inline const QString NORMAL_GENERATED_ARTIFACT_LABEL = QStringLiteral("Документ");

struct InternalMigrationHistoryFilter {
    QString key;
    QString label;
};

// Filter choices of the generated-documents history, in display order.
inline const QList<InternalMigrationHistoryFilter> INTERNAL_MIGRATION_HISTORY_FILTERS = {
    {QStringLiteral("all"), QStringLiteral("Все документы")},
    {QStringLiteral("migration_internal"), QStringLiteral("Внутренние миграционные")},
    {QStringLiteral("migration_packets"), QStringLiteral("Только пакеты")},
    {QStringLiteral("migration_summaries"), QStringLiteral("Только сводки")},
};

// Each takes a generated_documents record.
bool is_migration_control_packet_record(const QVariantMap &record);
bool is_migration_control_summary_record(const QVariantMap &record);
bool is_internal_migration_record(const QVariantMap &record);
// "packet", "summary" or "document".
QString get_internal_migration_artifact_kind(const QVariantMap &record);
QString get_internal_migration_artifact_label(const QVariantMap &record);
