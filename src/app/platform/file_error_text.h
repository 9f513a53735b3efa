#pragma once

// Russian reasons for failed file operations, so that a save or a copy that fails says why
// in the user's language: no space, read-only, no permission and the like.

#include <QString>

#include <system_error>

// The error of the last failed system call of this thread: errno, or GetLastError on Windows.
// Read it at once after the failed call.
std::error_code last_system_error();
// Clears it before a call whose failure is to be read with last_system_error.
void clear_system_error();

// The Russian sentence for a system error; for kinds without one, `fallback` when given,
// else the system's own text. Empty for no error.
QString file_error_reason(const std::error_code &ec, const QString &fallback = {});
