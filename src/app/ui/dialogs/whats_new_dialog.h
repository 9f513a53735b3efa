#pragma once

#include <QDialog>

// The built-in release notes of the installed version. Opened modally by its opener,
// which decides whether the version counts as seen afterwards.
class WhatsNewDialog : public QDialog {
    Q_OBJECT
public:
    explicit WhatsNewDialog(QWidget *parent = nullptr);
};
