/*
 * Pins the Russian wording file_error_reason gives for system error codes, first for codes built
 * by hand and then, on Linux, for a write that really fails.
 */
#include "platform/file_error_text.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(FileErrorTextTest, SystemErrorsReadInRussian) {
    struct Case {
        std::errc condition;
        QString text;
    };
    const Case cases[] = {
        {std::errc::no_space_on_device, QStringLiteral("Недостаточно места на диске.")},
        {std::errc::read_only_file_system, QStringLiteral("Диск доступен только для чтения.")},
        {std::errc::permission_denied, QStringLiteral("Нет прав доступа к файлу или папке.")},
        {std::errc::operation_not_permitted, QStringLiteral("Нет прав доступа к файлу или папке.")},
        {std::errc::file_too_large, QStringLiteral("Файл слишком велик для этого диска.")},
        {std::errc::no_such_file_or_directory, QStringLiteral("Файл или папка не найдены.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(file_error_reason(std::make_error_code(c.condition)), c.text) << int(c.condition);

    // No error gives an empty text. A code without its own wording gives the caller's fallback, or
    // some non-empty text when none is passed.
    EXPECT_EQ(file_error_reason(std::error_code()), QString());
    EXPECT_EQ(file_error_reason(std::make_error_code(std::errc::protocol_error), QStringLiteral("своё")),
              QStringLiteral("своё"));
    EXPECT_FALSE(file_error_reason(std::make_error_code(std::errc::protocol_error)).isEmpty());
}

#ifdef Q_OS_LINUX
TEST(FileErrorTextTest, AFullDiskIsNamedAfterAFailedWrite) {
    QFile full(QStringLiteral("/dev/full"));
    // With buffering, Qt would accept the four bytes and report success before the device refused
    // them.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Clearing first keeps an earlier error from passing for this one.
    clear_system_error();
    ASSERT_EQ(full.write("data", 4), -1);
    EXPECT_EQ(file_error_reason(last_system_error(), full.errorString()), QStringLiteral("Недостаточно места на диске."));
}
#endif
