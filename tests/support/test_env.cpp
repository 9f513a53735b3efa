/*
 * Points the program's environment at a temporary folder for one test and puts it back afterwards.
 * SetUp makes its changes through set_env, which notes the old values in m_saved, and TearDown
 * writes that list back.
 */
#include "support/test_env.h"

#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"
#include "services/time_utils.h"

#include <QDir>

void SandboxTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
    QDir().mkpath(local_app_data());
    set_env("LOCALAPPDATA", local_app_data());
    set_env("HOME", m_dir.path() + QStringLiteral("/home"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
    set_env("STAVLEN_HOME", working_root());
    set_env("STAVLEN_DB_PATH", QString());
    set_env("STAVLEN_BUNDLE_ROOT", QString());
}

void SandboxTest::TearDown() {
    reset_clock();
    // A new store drops the secrets the test left behind.
    set_secret_store_for_tests(std::make_shared<MemorySecretStore>());
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->had)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
    m_saved.clear();
}

void SandboxTest::set_env(const char *name, const QString &value) {
    const bool known = std::any_of(m_saved.begin(), m_saved.end(), [&](const Saved &s) { return s.name == name; });
    // Only the first change is noted; noting a second would restore the test's own value. The had
    // flag tells an unset variable from an empty one.
    if (!known)
        m_saved.push_back({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}
