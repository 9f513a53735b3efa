#pragma once

#include "services/update_service.h"

#include <QDialog>

class QLabel;

// What the program is, who makes it and how to reach them. Changes no stored data.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    void open_whats_new_dialog();
    void open_website();
    void contact_support();
    void copy_support_email();
    void copy_requisites();

    // The "Обновления" row as it was read when the dialog was built.
    QString update_status_text() const;

private:
    UpdateService m_update_service;
    QLabel *m_update_status_label = nullptr;
};
