#pragma once

// Small path helpers shared by the storage, backup and export code. Paths are
// QStrings with '/' separators inside the program; native() is for what the user reads.

#include <QString>

#include <filesystem>

// folder + '/' + name, without doubling a separator the folder already ends in.
QString join(const QString &folder, const QString &name);
// Anything at the path, a dangling symbolic link included.
bool path_exists(const QString &path);
// With the platform's separators, for messages.
QString native(const QString &path);
// To and from std::filesystem without going through the ANSI code page on Windows.
std::filesystem::path fs_path(const QString &path);
QString from_fs_path(const std::filesystem::path &path);
