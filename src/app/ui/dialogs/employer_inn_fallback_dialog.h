#pragma once

#include "services/employer_inn_autofill_service.h"
#include "ui/dialogs/employer_inn_lookup_texts.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

class QCheckBox;
class QLabel;
class QPushButton;

// Confirms a fill by INN that brought no online answer: says why, offers the locally
// found employer type, and opens the tax service's public search with the INN on the
// clipboard. Only the type may reach the card, and only when the user asks for it.
class EmployerInnFallbackDialog : public QDialog {
    Q_OBJECT
public:
    EmployerInnFallbackDialog(const EmployerAutofillResult &result, const QVariantMap &current_values,
                              QWidget *parent = nullptr);

    // apply_type (ticked and a type was found), type (the local type, possibly empty),
    // assisted_started (the official page was opened from here).
    QVariantMap get_data() const;

    // "Открыть официальный источник": the text to copy onto the clipboard, then the page
    // in the browser. True when the page was handed to the browser.
    bool open_official_source();

    // The page and the clipboard text this dialog uses.
    QString page_url() const;
    QString copy_text() const;

    QLabel *message_label = nullptr;
    QLabel *mode_label = nullptr;
    QLabel *inn_label = nullptr;
    QLabel *type_label = nullptr;
    QLabel *notice_label = nullptr;
    QLabel *card_summary_label = nullptr;
    QCheckBox *apply_type_check = nullptr;
    QLabel *hint_label = nullptr;
    QPushButton *open_source_button = nullptr;
    QPushButton *continue_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    EmployerAutofillResult m_result;
    InnReasonGroup m_group;
    QString m_type;
    bool m_assisted_started = false;
};
