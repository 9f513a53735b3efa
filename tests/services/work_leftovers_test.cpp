#include "services/work_leftovers.h"

#include "platform/path_utils.h"
#include "services/storage_paths.h"
#include "services/working_folder_builder.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace Qt::StringLiterals;
using test_storage::write_file;

namespace {

class WorkLeftoversTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        set_env("TMPDIR", temp());
        ASSERT_TRUE(QDir().mkpath(temp()));
    }
    QString temp() const { return sandbox() + u"/tmp"_s; }
    QString exports() const { return get_exports_root(); }

    // The entry and everything in it last changed an hour ago, before this process started.
    static void make_old(const QString &path) {
        const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        QStringList paths;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                paths.prepend(it.next()); // the deepest first: a folder after what is in it
        }
        paths << path;
        for (const QString &p : paths) {
            std::error_code ec;
            std::filesystem::last_write_time(fs_path(p), an_hour_ago, ec);
            ASSERT_FALSE(ec) << p.toStdString();
        }
    }
    // A work folder as a fill killed mid-run leaves it: the profile, the copied and the filled form.
    static void plant_work_folder(const QString &folder) {
        write_file(folder + u"/profile/user/registrymodifications.xcu"_s, "<items/>");
        write_file(folder + u"/source/form.xls"_s, "form");
        write_file(folder + u"/filled/form.xlsx"_s, "Иванов Иван, 01.02.1990, паспорт 1234 567890");
        ASSERT_TRUE(QDir().mkpath(folder + u"/out"_s));
    }
};

TEST_F(WorkLeftoversTest, OnlyOurOwnLeftoversFromBeforeTheStartAreRemoved) {
    const QString packet = exports() + u"/Пакет - Иванов Иван - 2024-03-07 14-05"_s;
    const QStringList old_ours_files = {
        exports() + u"/~kadrion-0123456789abcdef.docx"_s,
        exports() + u"/~kadrion-a1.xls"_s,
        packet + u"/~kadrion-ff00.xlsx"_s,
    };
    const QString old_ours_folder = temp() + u"/kadrion-office-Ab12Cd"_s;

    // Ours but newer than the start of this process: another instance's, or this run's, work.
    const QString new_file = exports() + u"/~kadrion-beef.docx"_s;
    const QString new_folder = temp() + u"/kadrion-office-New001"_s;
    // An old folder in which a conversion is writing right now.
    const QString busy_folder = temp() + u"/kadrion-office-Busy02"_s;

    // Names that merely look like ours, or ours in a place the program never writes them.
    const QString outside = sandbox() + u"/outside"_s;
    const QStringList foreign_files = {
        exports() + u"/~kadrion-xyz.docx"_s,
        exports() + u"/~kadrion-0A.docx"_s,
        exports() + u"/~kadrion-0a.pdf"_s,
        exports() + u"/~kadrion-.docx"_s,
        exports() + u"/~kadrion-0123456789abcdef0.docx"_s,
        exports() + u"/kadrion-0a.docx"_s,
        exports() + u"/~kadrion-0a.docx.bak"_s,
        exports() + u"/Отчёт ~kadrion-0a.docx"_s,
        packet + u"/вложенная/~kadrion-0a.docx"_s,
        working_root() + u"/~kadrion-0a.docx"_s,
        temp() + u"/~kadrion-0a.docx"_s,
        temp() + u"/kadrion-office-File01"_s,
        temp() + u"/kadrion-office-Ab12C/form.xls"_s,
        temp() + u"/kadrion-office-Ab12Cd7/form.xls"_s,
        temp() + u"/kadrion-office-Ab-2Cd/form.xls"_s,
        temp() + u"/xkadrion-office-Ab12Cd/form.xls"_s,
        exports() + u"/kadrion-office-Ab12Cd/form.xls"_s,
        outside + u"/linked-folder/form.xlsx"_s,
        outside + u"/linked.docx"_s,
    };

    for (const QString &file : old_ours_files + foreign_files)
        write_file(file, "x");
    plant_work_folder(old_ours_folder);
    plant_work_folder(busy_folder);
    // Links under our names lead elsewhere: the link stays, and what it leads to.
    ASSERT_TRUE(QFile::link(outside + u"/linked-folder"_s, temp() + u"/kadrion-office-Link01"_s));
    ASSERT_TRUE(QFile::link(outside + u"/linked.docx"_s, exports() + u"/~kadrion-dead.docx"_s));
    for (const QString &path : old_ours_files + foreign_files)
        make_old(path);
    for (const QString &path : {old_ours_folder, busy_folder, temp(), exports(), packet, outside})
        make_old(path);
    write_file(busy_folder + u"/out/form.xls"_s, "being written");
    write_file(new_file, "x");
    plant_work_folder(new_folder);

    remove_work_leftovers();

    for (const QString &file : old_ours_files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(old_ours_folder));
    for (const QString &path : QStringList{new_file, new_folder + u"/filled/form.xlsx"_s,
                                           busy_folder + u"/filled/form.xlsx"_s, busy_folder + u"/out/form.xls"_s})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &file : foreign_files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(temp() + u"/kadrion-office-Link01"_s).isSymLink());
    EXPECT_TRUE(QFileInfo(exports() + u"/~kadrion-dead.docx"_s).isSymLink());
    EXPECT_TRUE(QFileInfo(packet).isDir());

    // Nothing to remove, or no export folder at all: nothing happens, nothing is thrown.
    remove_work_leftovers();
    ASSERT_TRUE(QDir(exports()).removeRecursively());
    remove_work_leftovers();
    EXPECT_TRUE(QFileInfo::exists(new_folder));
}

} // namespace
