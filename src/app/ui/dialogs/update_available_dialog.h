#pragma once

#include "services/update_service.h"

#include <QDialog>

class QPushButton;

// The notice that a newer release is published. Accepted when a page was opened,
// rejected by "Напомнить позже" or the window's close button.
class UpdateAvailableDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateAvailableDialog(const UpdateCheckResult &update_info, QWidget *parent = nullptr);

    const UpdateCheckResult &update_info() const { return m_update_info; }

    void open_download_page();
    void open_updates_page();

    QPushButton *download_button() const { return m_download_button; }
    QPushButton *updates_button() const { return m_updates_button; }
    QPushButton *later_button() const { return m_later_button; }

    // The text of the change list as shown.
    static QString build_notes_text(const QStringList &notes);

private:
    void open_page(const QString &url, const QString &failure_text);

    UpdateCheckResult m_update_info;
    QPushButton *m_download_button = nullptr;
    QPushButton *m_updates_button = nullptr;
    QPushButton *m_later_button = nullptr;
};
