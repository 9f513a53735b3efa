#pragma once

// A database with the document test people, the Excel probe answering "not available" unless
// a test says otherwise, and helpers for workflows, generated documents and official forms.

#include "platform/docx_document.h"
#include "platform/spreadsheet_automation.h"
#include "repositories/generated_document_repository.h"
#include "services/document_test_support.h"
#include "services/excel_runtime_service.h"
#include "services/official_source_locked_template_service.h"
#include "services/patent_workflow_service.h"
#include "services/storage_paths.h"
#include "services/template_catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

// A spreadsheet automation that saves the source form unchanged: no office program runs.
class CopyingSpreadsheetAutomation : public SpreadsheetAutomation {
public:
    SpreadsheetProbe probe() override { return {true, QString(), QString()}; }
    void fill_and_save(const QString &source, const QString &target, SpreadsheetSaveFormat,
                       const SpreadsheetCells &) override {
        QFile::copy(source, target);
    }
};

// Official forms filled by copying the source form.
class CopyingOfficialForms : public OfficialSourceLockedTemplateService {
public:
    class Copy : public RenderedOfficialDocument {
    public:
        explicit Copy(QString source) : m_source(std::move(source)) {}
        void save(const QString &target) override { QFile::copy(m_source, target); }

    private:
        QString m_source;
    };
    bool supports(const QString &) const override { return true; }
    std::unique_ptr<RenderedOfficialDocument> render_document(const QString &, const QString &source,
                                                              const DocumentContext &) const override {
        return std::make_unique<Copy>(source);
    }
};

class PatentWorkflowTest : public DocumentDatabaseTest {
protected:
    void SetUp() override {
        DocumentDatabaseTest::SetUp();
        // The program folder without the official forms: a test puts those it needs in place.
        QDir().mkpath(sandbox() + QStringLiteral("/program"));
        set_env("STAVLEN_BUNDLE_ROOT", sandbox() + QStringLiteral("/program"));
        set_spreadsheet_automation_for_tests(std::make_shared<CopyingSpreadsheetAutomation>());
        ExcelRuntimeService::reset_for_tests();
        set_excel(false);
    }
    void TearDown() override {
        set_spreadsheet_automation_for_tests(nullptr);
        set_official_source_locked_template_service_for_tests(nullptr);
        ExcelRuntimeService::set_probe_for_tests({});
        ExcelRuntimeService::reset_for_tests();
        DocumentDatabaseTest::TearDown();
    }

    static void set_excel(bool available) {
        ExcelRuntimeService::reset_for_tests();
        ExcelRuntimeService::set_probe_for_tests([available] {
            return available ? ExcelRuntimeReport::available(QStringLiteral("16.0"))
                             : ExcelRuntimeReport::unavailable(SpreadsheetProbeFailure::Missing, QStringLiteral("нет"));
        });
    }

    // Puts an official source form of the code where resolution finds it: a copy of the form
    // the program ships, so that the box-by-box fill finds what it addresses.
    static QString write_official_source(const QString &code) {
        const QString relative = get_template_definition(code)->official_source_relative_path;
        const QString path = resolve_working_data_root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        QFile::copy(QStringLiteral(KADRION_SOURCE_ROOT "/resources/") + relative, path);
        return path;
    }

    static qint64 add_document(const QString &template_code, qint64 employee, const QVariant &employer,
                               const QVariant &employment, const QString &generated_at,
                               const QString &file_path = QString()) {
        return GeneratedDocumentRepository().create({
            {QStringLiteral("document_type"), QStringLiteral("Документ ") + template_code},
            {QStringLiteral("employee_id"), employee},
            {QStringLiteral("employer_id"), employer},
            {QStringLiteral("employment_record_id"), employment},
            {QStringLiteral("generated_at"), generated_at},
            {QStringLiteral("template_version"), template_code},
            {QStringLiteral("file_path"),
             file_path.isEmpty() ? QStringLiteral("exports/") + template_code + QStringLiteral(".docx") : file_path},
            {QStringLiteral("status"), QStringLiteral("создан")},
        });
    }

    static QVariantMap workflow_record(const QString &type, const QVariant &employee, const QVariant &employer,
                                       const QVariant &employment) {
        return {{QStringLiteral("workflow_type"), type},
                {QStringLiteral("employee_id"), employee},
                {QStringLiteral("employer_id"), employer},
                {QStringLiteral("employment_record_id"), employment}};
    }

    // The item of that code among a snapshot's items.
    static QVariantMap item_of(const QVariantMap &snapshot, const QString &code) {
        for (const QVariant &item : snapshot.value(QStringLiteral("items")).toList())
            if (item.toMap().value(QStringLiteral("item_code")).toString() == code)
                return item.toMap();
        return {};
    }

    // Runs a SQL statement with the foreign keys off, to leave rows that point nowhere.
    static void execute_unchecked(const QString &sql, const QVariantList &params = {}) {
        SqliteConnection db = get_connection();
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.execute(sql, params);
    }

    template <class Error, class Call> static QString error_of(Call call) {
        try {
            call();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
};
