#pragma once

#include <QString>

#include <memory>
#include <optional>

// The user's protected store of secrets (the operating system's credential store).
// Every failure raises a DataStorageError whose text is ready to be shown; no text
// ever carries the secret itself.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // nullopt: no entry under that key.
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual void write(const QString &key, const QString &value) = 0;
    // Removing an entry that does not exist is no error.
    virtual void remove(const QString &key) = 0;
};

// The store the program uses: the platform's credential store unless a test installed
// another. Safe to call from any thread; the store itself must be, too.
std::shared_ptr<SecretStore> secret_store();

// Installs the store every later secret_store() call returns; nullptr puts the
// platform's store back.
void set_secret_store_for_tests(std::shared_ptr<SecretStore> store);
