#pragma once

#include "services/employer_inn_autofill_service.h"
#include "ui/dialogs/storing_dialog.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DateInput;
class EmployerInnLookupWorker;
class GeneratedDocumentsHistoryWidget;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// The employer card: requisites, signer, filing representative with power of attorney
// and passport, a note and the documents generated for the employer. The opener's store
// step writes get_data() after Save while the card is still open (StoringDialog).
//
// "Заполнить по ИНН" runs the lookup on a thread of its own; what it finds reaches the
// fields only after the user confirms it in one of the two confirmation dialogs. A card
// closed while its lookup runs neither waits for it nor cancels it: the lookup is cut
// off from the card, its thread ends and frees itself, and the late result is dropped.
class EmployerDialog : public StoringDialog {
    Q_OBJECT
public:
    // The 25 fields of the form, in the table's column order.
    static const QStringList FIELD_KEYS;

    // The lookup as the card calls it; the token is read here, on the interface thread.
    using Lookup = std::function<EmployerAutofillResult(const QString &inn, const QVariantMap &current_values,
                                                        const QString &input_source,
                                                        const std::optional<QString> &server_api_token)>;

    explicit EmployerDialog(QWidget *parent = nullptr, const std::optional<QVariantMap> &record = std::nullopt);
    ~EmployerDialog() override;

    qint64 employer_id() const { return m_employer_id; }

    // The 25 fields: texts trimmed, the lists' texts, the note, the two dates as
    // YYYY-MM-DD or "". Throws DateValidationError for an invalid date, which Save has
    // ruled out once the card is accepted.
    QVariantMap get_data() const;
    // The same, with the dates as typed: never fails.
    QVariantMap current_values() const;

    // Save: the checks, then the opener's store step; the card closes accepted once it stored.
    void accept() override;

    // "Заполнить по ИНН". Nothing happens while a lookup runs.
    void start_inn_lookup();
    bool lookup_running() const { return m_lookup_running; }
    // The running lookup's thread, while the card still holds it.
    QThread *lookup_thread() const { return m_lookup_thread.data(); }

    // Replaces the service call behind the fill by INN (tests).
    void set_lookup_for_tests(Lookup lookup) { m_lookup = std::move(lookup); }

    QScrollArea *scroll_area = nullptr;
    QHash<QString, QLineEdit *> line_edits;  // the one-line texts by key
    QLineEdit *inn_edit = nullptr;
    QPushButton *fill_by_inn_button = nullptr;
    QLabel *inn_status_label = nullptr;
    QComboBox *type_combo = nullptr;
    QComboBox *status_combo = nullptr;
    DateInput *trust_date_input = nullptr;
    DateInput *passport_issue_date_input = nullptr;
    QPlainTextEdit *notes_edit = nullptr;
    GeneratedDocumentsHistoryWidget *history_widget = nullptr;
    QDialogButtonBox *button_box = nullptr;

protected:
    void closing() override;

private:
    void build();
    void fill(const QVariantMap &record, bool has_record);
    QVariantMap values(bool validate_dates) const;
    void on_lookup_finished(const EmployerAutofillResult &result);
    void on_lookup_failed(const QString &error_text);
    void apply_online_result(const EmployerAutofillResult &result);
    void apply_fallback_result(const EmployerAutofillResult &result);
    void set_status_line(const QString &text, const QString &tool_tip);
    void detach_lookup();

    qint64 m_employer_id = 0;
    std::shared_ptr<const EmployerInnAutofillService> m_service;
    Lookup m_lookup;
    // No parent: the thread may outlive the card, and a thread destroyed while it runs
    // ends the process.
    QPointer<QThread> m_lookup_thread;
    QPointer<EmployerInnLookupWorker> m_lookup_worker;
    bool m_lookup_running = false;
    quint64 m_lookup_serial = 0;
    bool m_closed = false;
};
