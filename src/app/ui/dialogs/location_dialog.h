#pragma once

#include "repositories/employer_repository.h"
#include "ui/dialogs/storing_dialog.h"

#include <QVariantMap>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;

// The location card: a work location with its address and default employer. The
// opener's store step writes get_data() after Save while the card is still open. A
// database failure while the employer list loads reaches the opener from the constructor.
class LocationDialog : public StoringDialog {
    Q_OBJECT
public:
    explicit LocationDialog(QWidget *parent = nullptr, const std::optional<QVariantMap> &record = std::nullopt);

    // name, address, notes (trimmed), default_employer_id (or no value), status.
    QVariantMap get_data() const;

    void accept() override;

    QLineEdit *name_edit = nullptr;
    QLineEdit *address_edit = nullptr;
    QComboBox *default_employer_combo = nullptr;
    QPlainTextEdit *notes_edit = nullptr;
    QComboBox *status_combo = nullptr;
    QDialogButtonBox *button_box = nullptr;

private:
    EmployerRepository m_employers;
};
