#pragma once

#include "services/cut_form_fields.h"
#include "services/document_context.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// An official form filled in memory, written out by one save.
class RenderedOfficialDocument {
public:
    virtual ~RenderedOfficialDocument() = default;
    // Writes the filled form to target_path, whose extension is the source form's. The
    // caller hands a temporary name in the target folder and renames it into place, so a
    // failed save must only throw (a partial file at target_path is removed by the caller).
    virtual void save(const QString &target_path) = 0;
    // The values this fill cut to their boxes; empty when everything fitted.
    virtual CutFormFields cut_fields() const { return {}; }
};

// The five official forms of the migration authority, filled box by box into their own
// source files. Constructed without arguments; reads nothing but the context it is given.
class OfficialSourceLockedTemplateService {
public:
    static const QStringList SUPPORTED_TEMPLATE_CODES;

    virtual ~OfficialSourceLockedTemplateService() = default;

    // Whether render_document fills this template code.
    virtual bool supports(const QString &template_code) const;
    // The filled form for the code from the source form at source_path. A code it does not
    // fill: "Шаблон «{code}» не поддерживает source-locked генерацию." (InvalidArgumentError);
    // a source form that cannot be read or lacks what the fill addresses: the reader's error.
    virtual std::unique_ptr<RenderedOfficialDocument> render_document(const QString &template_code,
                                                                      const QString &source_path,
                                                                      const DocumentContext &context) const;

    // The rules all five forms share.
    struct LetterDate {
        QString day;   // two digits
        QString month; // genitive name ("марта"); "" for a month outside 1..12
        QString year;  // last two digits
        bool operator==(const LetterDate &) const = default;
    };
    // White space runs to one blank, trimmed; nothing else changes.
    static QString _normalize_text(const QString &value);
    // The first d(d).m(m).yyyy in the value as DDMMYYYY; "" without one.
    static QString _extract_date_digits(const QString &value);
    static LetterDate _parse_letter_date(const QString &value);
    // The context's today, else current_date, else the clock's date, as DD.MM.YYYY.
    static QString _pick_signature_date(const DocumentContext &context);
    static QString _join_parts(const QStringList &parts);
    static QString _prefixed(const QString &label, const QString &value);
    // "legal_entity", "sole_proprietor" or "" (no status box marked).
    static QString _resolve_hire_employer_status_key(const DocumentContext &context);
    static QString _build_worker_identity_doc_name(const DocumentContext &context);
    static bool _is_truthy_flag(const QString &value);
    // The box rule over `boxes` boxes: the text of each box, then whether the value was cut.
    static QStringList _box_texts(const QString &value, int boxes);

    // The termination form (XLS) as its list of writes on the first worksheet, worked out
    // without any spreadsheet program, and the values its boxes cut.
    struct SpreadsheetFill {
        QList<std::pair<QString, QString>> cells; // (A1 address, text) in writing order
        CutFormFields cut_fields;
    };
    static SpreadsheetFill _render_termination_notification_employer(const DocumentContext &context);
    // 51 (XLSX) for a path ending in ".xlsx" in any letter case, else 56 (XLS).
    static int _resolve_file_format(const QString &target_path);
    static constexpr int XL_FILE_FORMAT_XLS = 56;
    static constexpr int XL_FILE_FORMAT_XLSX = 51;
};

// The service document generation uses: the program's own unless a test installed another.
std::shared_ptr<OfficialSourceLockedTemplateService> official_source_locked_template_service();
// nullptr puts the program's own back.
void set_official_source_locked_template_service_for_tests(std::shared_ptr<OfficialSourceLockedTemplateService> service);
