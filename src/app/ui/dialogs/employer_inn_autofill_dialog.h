#pragma once

#include "services/employer_inn_autofill_service.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QLineEdit;

// Confirms an online answer of the fill by INN: the eight employer fields it may change,
// each proposed from the answer or else from the card, and titled after where its value
// came from. Nothing reaches the card unless the user presses OK.
class EmployerInnAutofillDialog : public QDialog {
    Q_OBJECT
public:
    // The rows in their order.
    static const QStringList KEYS;

    EmployerInnAutofillDialog(const EmployerAutofillResult &result, const QVariantMap &current_values,
                              QWidget *parent = nullptr);

    // The eight keys, each trimmed.
    QVariantMap get_data() const;

    QLabel *message_label = nullptr;
    QComboBox *type_combo = nullptr;
    QComboBox *status_combo = nullptr;
    QHash<QString, QLineEdit *> line_edits;  // the six one-line texts by key
    QHash<QString, QLabel *> row_labels;     // every row's title by key
};
