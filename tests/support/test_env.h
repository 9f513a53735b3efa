#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

// Gives each test its own sandbox: LOCALAPPDATA and HOME point into a fresh
// temporary folder, STAVLEN_HOME names a working data folder inside it, and
// the other overrides are cleared. Everything is restored afterwards.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString sandbox() const { return m_dir.path(); }
    QString working_root() const { return m_dir.path() + QStringLiteral("/work"); }
    QString local_app_data() const { return m_dir.path() + QStringLiteral("/localappdata"); }

    // Sets or clears (empty value) an environment variable for the rest of the test.
    void set_env(const char *name, const QString &value);

private:
    QTemporaryDir m_dir;
    struct Saved {
        QByteArray name;
        bool had;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};
