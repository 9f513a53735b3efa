/*
 * Checks how a file path stored with a record becomes a full path, and when opening it is refused.
 * Relative paths are joined to the working folder and their dots resolved, and a result that
 * leaves that folder is flagged and given a message for the user. The folder is looked up at the
 * time of each call unless the caller passes one.
 */
#include "services/stored_path_resolver.h"

#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class StoredPathResolverTest : public SandboxTest {};

TEST_F(StoredPathResolverTest, RelativePathsStayInsideTheWorkingFolder) {
    const QString root = get_app_root();
    const QString outside_file = sandbox() + QStringLiteral("/x.pdf");
    struct Case {
        QString stored;
        QString path;
        bool outside;
    };
    // The working folder lies directly in the sandbox. For attachments/1/../../../x.pdf two steps
    // down and three up end one level above it, at sandbox()/x.pdf.
    const Case cases[] = {
        {QString(), QString(), false},
        {QStringLiteral("attachments/5/photo/a b#1.jpg"), root + QStringLiteral("/attachments/5/photo/a b#1.jpg"), false},
        {QStringLiteral("exports/../attachments/a.pdf"), root + QStringLiteral("/attachments/a.pdf"), false},
        {QStringLiteral("./exports/Отчёт.docx"), root + QStringLiteral("/exports/Отчёт.docx"), false},
        {QStringLiteral("../x.pdf"), outside_file, true},
        {QStringLiteral("attachments/1/../../../x.pdf"), outside_file, true},
        {QStringLiteral(".."), sandbox(), true},
        // a folder whose name only begins like the working folder's
        {QStringLiteral("../work2/a.pdf"), sandbox() + QStringLiteral("/work2/a.pdf"), true},
        // absolute stored paths are used as they are
        {outside_file, outside_file, false},
    };
    for (const Case &c : cases) {
        const StoredPathResolution r = resolve_stored_path(c.stored);
        EXPECT_EQ(r.path, c.path) << c.stored.toStdString();
        EXPECT_EQ(r.outside_working_root, c.outside) << c.stored.toStdString();
        // An empty stored path is the special case: it is not outside and has no refusal message,
        // yet it cannot be opened because there is no path.
        EXPECT_EQ(r.can_open(), !c.outside && !c.path.isEmpty()) << c.stored.toStdString();
        EXPECT_EQ(r.refusal_message,
                  c.outside ? QStringLiteral("Файл находится за пределами рабочего каталога данных и не будет открыт:\n") +
                                  QDir::toNativeSeparators(c.path)
                            : QString())
            << c.stored.toStdString();
    }
}

TEST_F(StoredPathResolverTest, FollowsTheFolderOfTheMomentOrTheOneGiven) {
    const QString other = sandbox() + QStringLiteral("/other");
    EXPECT_EQ(resolve_stored_path(QStringLiteral("exports/a.docx"), other).path, other + QStringLiteral("/exports/a.docx"));
    // Measured against the folder passed in, the usual working folder is itself outside.
    EXPECT_TRUE(resolve_stored_path(QStringLiteral("../work/a.docx"), other).outside_working_root);

    set_env("STAVLEN_HOME", other);
    EXPECT_EQ(resolve_stored_path(QStringLiteral("exports/a.docx")).path, get_app_root() + QStringLiteral("/exports/a.docx"));
    EXPECT_TRUE(get_app_root().endsWith(QStringLiteral("/other")));
}

} // namespace
