/*
 * Checks that folder and name are joined with a single slash, that existence covers links without
 * a target, and that paths survive conversion to the file system's form and back.
 */
#include "platform/path_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PathUtilsTest, JoinAddsExactlyOneSeparator) {
    struct Case {
        const char *folder;
        const char *name;
        const char *joined;
    };
    // Extra slashes at the folder's end collapse, but the root keeps its only one: "/" and "c"
    // give "/c".
    const Case cases[] = {
        {"/a/b", "c.txt", "/a/b/c.txt"}, {"/a/b/", "c", "/a/b/c"},   {"/a/b//", "c/d", "/a/b/c/d"},
        {"/", "c", "/c"},                {"C:/", "c", "C:/c"},        {"rel", "данные/x", "rel/данные/x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(join(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)), QString::fromUtf8(c.joined)) << c.folder;
}

TEST(PathUtilsTest, ExistenceCountsDanglingLinksAndPathsRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.path() + QStringLiteral("/link");
    EXPECT_FALSE(path_exists(link));
    // The target is not created. QFile::exists follows links and would report false here.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/gone"), link));
    EXPECT_TRUE(path_exists(link));
    EXPECT_TRUE(path_exists(dir.path()));

    const QString cyrillic = dir.path() + QStringLiteral("/Договор №1.docx");
    EXPECT_EQ(from_fs_path(fs_path(cyrillic)), cyrillic);
    EXPECT_EQ(native(QStringLiteral("a/b")), QDir::toNativeSeparators(QStringLiteral("a/b")));
}
