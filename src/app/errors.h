#pragma once

#include <QString>
#include <stdexcept>

// Every error a service raises carries the ready Russian text that the screen shows unchanged.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &message() const { return m_text; }

private:
    QString m_text;
};

class InvalidArgumentError : public UserError {
public:
    using UserError::UserError;
};

class DateValidationError : public InvalidArgumentError {
public:
    using InvalidArgumentError::InvalidArgumentError;
};

class DataStorageError : public UserError {
public:
    using UserError::UserError;
};

class WorkingDirectoryValidationError : public DataStorageError {
public:
    using DataStorageError::DataStorageError;
};

class BackupRestoreError : public UserError {
public:
    using UserError::UserError;
};

class DocumentGenerationError : public UserError {
public:
    using UserError::UserError;
};

// Errors of the database engine; the text is the engine's own.
class DatabaseError : public UserError {
public:
    DatabaseError(const QString &text, int code) : UserError(text), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// A constraint refused the change (a row that other rows still name, a duplicate key, ...).
class DatabaseIntegrityError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};
