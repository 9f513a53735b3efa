#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Names of exported files and folders. Every name reads alike: parts joined by
// " - ", each part cleaned of what Windows forbids in names and cut to its own
// length, then a time stamp to the minute ("2024-03-07 14-05") of the moment
// given, else of the program clock. A null text counts as empty; an extension
// given without its leading dot gets one. The builders return one name
// component; make_unique_path works on a path.
//
// Outside Windows a name must also fit in 255 bytes of UTF-8: when it does not,
// its longest cleaned part is shortened further, leaving room for a counter
// that make_unique_path may add.

inline constexpr char16_t WINDOWS_FORBIDDEN_FILENAME_CHARS[] = u"<>:\"/\\|?*";

using OptionalMoment = std::optional<QDateTime>;

QString build_generated_document_file_name(const QString &document_title, const QString &employee_name = {},
                                           const QString &employer_name = {}, const OptionalMoment &moment = {},
                                           const QString &extension = QStringLiteral(".docx"));

QString build_packet_folder_name(const QString &employee_name = {}, const QString &employer_name = {},
                                 const OptionalMoment &moment = {});

QString build_workflow_export_folder_name(const QString &workflow_title, const QString &employee_name = {},
                                          const QString &employer_name = {}, const OptionalMoment &moment = {});

// For a packet made for several employees at once; a count below 1 counts as 1.
QString build_bulk_packet_folder_name(const QString &profile_name, qint64 employee_count,
                                      const OptionalMoment &moment = {});

// Ends in the period ("from_to", one of them, or "без периода"), not a time stamp.
QString build_report_export_file_name(const QString &report_title, const QString &subject_name = {},
                                      const QString &period_from = {}, const QString &period_to = {},
                                      const QString &extension = QStringLiteral(".docx"));

QString build_registry_export_file_name(const QString &subject_name = {}, const OptionalMoment &moment = {},
                                        const QString &extension = QStringLiteral(".csv"));

QString build_problem_export_file_name(const QString &problem_title = QStringLiteral("Проблемные сотрудники"),
                                       const QString &subject_name = {}, const OptionalMoment &moment = {},
                                       const QString &extension = QStringLiteral(".csv"));

// The path itself when nothing (file, folder or link) is there; otherwise the
// first free "name (2).ext", "name (3).ext", ... The counter goes before the
// last dot of the final component, unless only dots stand before that dot.
// Creates nothing.
QString make_unique_path(const QString &path);
