#pragma once

#include "repositories/employee_repository.h"
#include "repositories/generated_document_repository.h"
#include "repositories/settings_repository.h"
#include "services/attachment_service.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class GeneratedDocumentsHistoryWidget;
class QWidget;

// The history views a launcher refreshes once its document or packet exists; entries that
// are gone are skipped.
using HistoryRefreshers = QList<QPointer<GeneratedDocumentsHistoryWidget>>;

// Makes the migration-control summary of an employee into a folder (the exports folder
// when none is given), records it in the generated documents history and returns its path.
using MigrationSummaryGenerator =
    std::function<QString(qint64 employee_id, const std::optional<QString> &export_folder)>;
// The generator every launcher uses from now on (the document service's, unless a test put
// another in its place); an empty one puts the program's own back.
void set_migration_summary_generator(MigrationSummaryGenerator generator);
MigrationSummaryGenerator migration_summary_generator();

struct PacketEvidenceEntry {
    QString field_name;
    QString label;
    QString resolve_status;
    std::optional<QString> packet_path;
    QString relative_path;
    QString warning;
    QString manifest_status;
    QString details;
};

struct MigrationPacketResult {
    QString packet_directory;
    QString summary_path;
    QString manifest_path;
    QList<PacketEvidenceEntry> evidence_entries;
    QStringList warnings;
    QStringList included_files;
    QDateTime generated_at;
    std::optional<bool> history_recorded;
};

// The employee's migration-control summary: generated, announced and opened.
class EmployeeMigrationSummaryLauncher {
public:
    // The path of the summary, or none when nothing was made. Every box is titled window_title.
    std::optional<QString> launch(QWidget *parent, qint64 employee_id, const QString &window_title,
                                  const HistoryRefreshers &history_refreshers = {}) const;
    // Raises InvalidArgumentError for no employee; the generator's errors pass through.
    QString generate(qint64 employee_id, const std::optional<QString> &export_folder = std::nullopt) const;
    void refresh_history(const HistoryRefreshers &history_refreshers) const;
    bool auto_open_after_generation_enabled() const;
    bool open_path(const QString &path) const;

private:
    SettingsRepository m_settings_repository;
};

// The employee's migration-control packet: a folder in the exports folder with the summary,
// copies of the patent and RKL evidence and manifest.txt, recorded in the history.
class EmployeeMigrationPacketLauncher {
public:
    static inline const QString MANIFEST_FILE_NAME = QStringLiteral("manifest.txt");

    // The packet folder, or none when nothing was made.
    std::optional<QString> launch(QWidget *parent, qint64 employee_id, const QString &window_title,
                                  const HistoryRefreshers &history_refreshers = {}) const;
    // Builds the packet and its history row and refreshes the views; shows and opens nothing.
    MigrationPacketResult generate_with_history(qint64 employee_id,
                                                const HistoryRefreshers &history_refreshers = {}) const;
    MigrationPacketResult build_packet(qint64 employee_id) const;

    // The employee part of the folder name, cleaned; "Работник {id}" when nothing is left.
    static QString folder_employee_part(const QString &employee_name, qint64 employee_id);
    // An evidence file's name in the packet.
    static QString packet_file_name(const QString &name);
    static QString result_message(const MigrationPacketResult &result);

private:
    PacketEvidenceEntry collect_evidence(qint64 employee_id, const QString &field, const QString &label,
                                         const QString &subfolder, const QString &packet_directory) const;
    void write_manifest(const MigrationPacketResult &result, const QString &employee_name, qint64 employee_id) const;
    std::optional<QString> record_history(MigrationPacketResult &result, qint64 employee_id) const;

    EmployeeRepository m_employee_repository;
    GeneratedDocumentRepository m_generated_document_repository;
    AttachmentService m_attachment_service;
    EmployeeMigrationSummaryLauncher m_summary_launcher;
};
