/*
 * Captures the last system error as a std::error_code and turns such a code into a sentence for
 * the user. The lookup goes from specific to general: Windows codes, portable conditions, the
 * caller's fallback, the system's message. The captured error is per-thread state that later calls
 * may overwrite, so clearing, the call itself and reading belong together on one thread.
 */
#include "platform/file_error_text.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

std::error_code last_system_error() {
#ifdef Q_OS_WIN
    return std::error_code(int(GetLastError()), std::system_category());
#else
    return std::error_code(errno, std::generic_category());
#endif
}

void clear_system_error() {
#ifdef Q_OS_WIN
    SetLastError(0);
#else
    errno = 0;
#endif
}

QString file_error_reason(const std::error_code &ec, const QString &fallback) {
    if (!ec)
        return {};
#ifdef Q_OS_WIN
    // Checked before the table because a standard library may map a sharing violation to
    // permission_denied, which would hide that the file is in use. Codes not listed here go on to
    // the table.
    if (ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return QStringLiteral("Файл занят другой программой.");
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return QStringLiteral("Недостаточно места на диске.");
        case ERROR_WRITE_PROTECT:
            return QStringLiteral("Диск доступен только для чтения.");
        default:
            break;
        }
    }
#endif
    struct Reason {
        std::errc condition;
        const char16_t *text;
    };
    static const Reason reasons[] = {
        {std::errc::no_space_on_device, u"Недостаточно места на диске."},
        {std::errc::read_only_file_system, u"Диск доступен только для чтения."},
        {std::errc::permission_denied, u"Нет прав доступа к файлу или папке."},
        {std::errc::operation_not_permitted, u"Нет прав доступа к файлу или папке."},
        {std::errc::file_too_large, u"Файл слишком велик для этого диска."},
        {std::errc::no_such_file_or_directory, u"Файл или папка не найдены."},
        {std::errc::device_or_resource_busy, u"Файл занят другой программой."},
        {std::errc::text_file_busy, u"Файл занят другой программой."},
        {std::errc::filename_too_long, u"Слишком длинное имя или путь файла."},
        {std::errc::is_a_directory, u"На месте файла находится папка."},
        {std::errc::not_a_directory, u"На месте папки находится файл."},
        {std::errc::file_exists, u"Файл уже существует."},
        {std::errc::io_error, u"Ошибка ввода-вывода: диск недоступен или повреждён."},
        {std::errc::too_many_files_open, u"Открыто слишком много файлов."},
        {std::errc::not_enough_memory, u"Недостаточно памяти."},
    };
#ifdef EDQUOT
    // std::errc has no quota condition, so the raw number is compared, and only within the
    // category where it has this meaning.
    if (ec.category() == std::generic_category() && ec.value() == EDQUOT)
        return QStringLiteral("Превышена дисковая квота.");
#endif
    // Comparing with std::errc goes through the code's category, so system codes match too where
    // the library maps them. The first match wins.
    for (const Reason &reason : reasons)
        if (ec == reason.condition)
            return QString::fromUtf16(reason.text);
    if (!fallback.isEmpty())
        return fallback;
    return QString::fromLocal8Bit(ec.message().c_str());
}
