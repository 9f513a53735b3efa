/*
 * Checks how the program picks its working, product, database and shipped-file folders from
 * environment variables, a saved JSON state file and fixed defaults. The fixture builds the
 * expected locations under a sandbox folder, and the tests change a variable or the state file and
 * compare the returned paths with canonical forms of the expected ones. For the working folder the
 * environment variable comes first, the saved choice second and the product folder last, and a
 * blank value counts as no value. Steps within a test build on each other, because variables and
 * the state file stay as the previous step left them.
 */
#include "services/storage_paths.h"

#include "platform/ordered_json.h"
#include "services/template_catalog.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A file that cannot be opened gives an empty array, so a comparison of two results cannot tell a
// missing file from an empty one.
QByteArray read_all(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Parent folders are made first because QFile creates a file but not the folders above it.
// WriteOnly on its own empties an existing file, so repeated calls replace the content.
// ASSERT_TRUE can only stand in a function that returns void, hence the return type.
void write_all(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class StoragePathsTest : public SandboxTest {
protected:
    QString product_root() const { return local_app_data() + QStringLiteral("/Ortavin/Kadrion"); }
    QString state_path() const { return product_root() + QStringLiteral("/config/storage_state.json"); }
};

TEST_F(StoragePathsTest, StavlenHomeWinsAndIsCreatedWithoutTouchingTheState) {
    const QString chosen = sandbox() + QStringLiteral("/chosen");
    set_selected_working_data_root(chosen);
    // Taken after the choice is saved and before the first lookup, so the later comparison shows
    // that resolving the folder writes nothing to the state file.
    const QByteArray state_before = read_all(state_path());

    // The folder must be absent here, otherwise the isDir check below would not prove that
    // get_app_root creates it.
    EXPECT_FALSE(QFileInfo::exists(working_root()));
    EXPECT_EQ(get_app_root(), canonical_path(working_root()));
    EXPECT_TRUE(QFileInfo(working_root()).isDir());
    EXPECT_EQ(read_all(state_path()), state_before);
    EXPECT_EQ(get_storage_source_label(), QStringLiteral("Переменная среды STAVLEN_HOME"));

    // Three blanks count as unset, so the choice saved at the start of the test takes over without
    // being saved again.
    set_env("STAVLEN_HOME", QStringLiteral("   "));
    EXPECT_EQ(get_app_root(), canonical_path(chosen));
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_EQ(get_storage_source_label(), QStringLiteral("Настройка рабочего каталога"));

    // With the variable still blank and the choice cleared, only the default product folder
    // remains.
    set_selected_working_data_root(std::nullopt);
    EXPECT_EQ(get_app_root(), canonical_path(product_root()));
    EXPECT_EQ(get_storage_source_label(), QStringLiteral("Безопасный каталог по умолчанию"));
}

TEST_F(StoragePathsTest, LocalAppDataFallsBackToHome) {
    // A blank LOCALAPPDATA is treated like a missing one, and the path is then built from the home
    // folder, which lies in the sandbox during tests.
    set_env("LOCALAPPDATA", QStringLiteral("  "));
    EXPECT_EQ(get_local_app_data_root(), canonical_path(sandbox() + QStringLiteral("/home/AppData/Local")));
    EXPECT_TRUE(QFileInfo(get_local_product_root()).isDir());
}

TEST_F(StoragePathsTest, UnusableStateFilesReadAsNoChoice) {
    // The variable would win over any state file, so it has to be out of the way for get_app_root
    // to depend on the file content.
    set_env("STAVLEN_HOME", QString());
    // Only the fourth entry is a JSON object, and its path is blank. The others are an array,
    // broken text, an empty file and a bare string. In all five cases the loaded state still
    // carries schema version 1.
    const QByteArray contents[] = {"[1, 2]", "not json", "", "{\"working_data_root\": \"   \"}", "\"text\""};
    for (const QByteArray &content : contents) {
        write_all(state_path(), content);
        const QVariantMap state = load_storage_state();
        EXPECT_EQ(state.value("schema_version").toInt(), 1) << content.constData();
        EXPECT_FALSE(get_selected_working_data_root()) << content.constData();
        EXPECT_EQ(get_app_root(), canonical_path(product_root())) << content.constData();
        EXPECT_EQ(read_all(state_path()), content) << "a read never rewrites the file";
    }
    // A readable object keeps its own version on loading: 7 comes back as 7, not as the default 1.
    write_all(state_path(), "{\"schema_version\": 7}");
    EXPECT_EQ(load_storage_state().value("schema_version").toInt(), 7);
}

TEST_F(StoragePathsTest, ChoosingAndClearingKeepsForeignKeysInTheirPlace) {
    // The keys are deliberately out of alphabetical order, at both levels, so a writer that sorts
    // them would be noticed. Version 3 is there to show that saving sets it to 1.
    write_all(state_path(), "{\"zeta\": {\"b\": 1, \"a\": [\"Ж\"]}, \"schema_version\": 3, \"alpha\": true}");
    const QString chosen = sandbox() + QStringLiteral("/Папка данных");
    set_selected_working_data_root(chosen);

    const auto written = parse_json(read_all(state_path()));
    ASSERT_TRUE(written && written->is_object());
    QStringList keys;
    for (const auto &m : written->members())
        keys << m.first;
    // Existing keys hold their positions and the new one goes to the end.
    EXPECT_EQ(keys, (QStringList{"zeta", "schema_version", "alpha", "working_data_root"}));
    EXPECT_EQ(written->value("schema_version").to_integer(), 1);
    // The saved path is canonical and uses the separators of the platform, so on Windows it holds
    // backslashes.
    EXPECT_EQ(written->value("working_data_root").to_string(), QDir::toNativeSeparators(canonical_path(chosen)));
    EXPECT_EQ(write_json(written->value("zeta")), QByteArray("{\"b\": 1, \"a\": [\"Ж\"]}"));
    // Two-space indentation with raw Cyrillic.
    EXPECT_TRUE(read_all(state_path()).contains("\n  \"working_data_root\": \""));
    EXPECT_TRUE(read_all(state_path()).contains("Папка данных"));

    // Clearing removes the key itself instead of leaving it with a null or blank value, and the
    // foreign keys survive this second rewrite too.
    set_selected_working_data_root(std::nullopt);
    const auto cleared = parse_json(read_all(state_path()));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->contains("working_data_root"));
    EXPECT_TRUE(cleared->contains("zeta"));
    EXPECT_TRUE(cleared->contains("alpha"));
    EXPECT_EQ(cleared->value("schema_version").to_integer(), 1);
    // No temporary file is left beside the state file.
    EXPECT_EQ(QDir(product_root() + QStringLiteral("/config")).entryList(QDir::Files),
              QStringList{QStringLiteral("storage_state.json")});
}

TEST_F(StoragePathsTest, ManagedPathsAndLayout) {
    const QString root = sandbox() + QStringLiteral("/other");
    // Passing a root only computes paths. The last check calls get_database_path without a root,
    // so that one follows the active working folder.
    const QVariantMap roots = get_managed_storage_roots(root);
    const QString base = canonical_path(root);
    EXPECT_EQ(roots.value("root").toString(), base);
    EXPECT_EQ(roots.value("database").toString(), base + QStringLiteral("/data/stavlen.db"));
    EXPECT_EQ(roots.value("backups").toString(), base + QStringLiteral("/data/backups"));
    EXPECT_EQ(roots.value("attachments").toString(), base + QStringLiteral("/attachments"));
    EXPECT_EQ(roots.value("templates").toString(), base + QStringLiteral("/templates"));
    EXPECT_EQ(roots.value("exports").toString(), base + QStringLiteral("/exports"));
    EXPECT_EQ(get_system_templates_root(root), base + QStringLiteral("/templates/system"));
    EXPECT_EQ(get_custom_templates_root(root), base + QStringLiteral("/templates/custom"));
    EXPECT_FALSE(QFileInfo::exists(root)) << "a given root is not created";
    EXPECT_EQ(get_database_path(), canonical_path(working_root()) + QStringLiteral("/data/stavlen.db"));
}

TEST_F(StoragePathsTest, PathWithinComparesWholeComponentsAndResolvesLinks) {
    const QString data = sandbox() + QStringLiteral("/data");
    // Only a/b exists on disk. The case a/b/c/not-yet therefore checks a path whose last parts are
    // missing, which must still count as inside.
    QDir().mkpath(data + QStringLiteral("/a/b"));
    QDir().mkpath(sandbox() + QStringLiteral("/data2"));
    ASSERT_TRUE(QFile::link(data + QStringLiteral("/a"), sandbox() + QStringLiteral("/link")));
    struct Case {
        QString path;
        bool within;
    };
    // A plain prefix test would accept data2, because its name starts with data. The entry link/b
    // is inside because the link leads to data/a, which makes it data/a/b, and data/../data2 is
    // outside once the dots are resolved.
    const Case cases[] = {
        {data, true},
        {data + QStringLiteral("/"), true},
        {data + QStringLiteral("/a/b/c/not-yet"), true},
        {data + QStringLiteral("/a/../a"), true},
        {sandbox() + QStringLiteral("/data2"), false},
        {sandbox() + QStringLiteral("/data2/x"), false},
        {sandbox(), false},
        {sandbox() + QStringLiteral("/link/b"), true},
        {data + QStringLiteral("/../data2"), false},
#ifndef Q_OS_WIN
        {sandbox() + QStringLiteral("/DATA"), false},
#endif
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_path_within(c.path, data), c.within) << c.path.toStdString();
}

TEST_F(StoragePathsTest, EnvironmentNoticesAndBundlePaths) {
    EXPECT_EQ(get_storage_environment_notice(), QStringLiteral("Рабочий каталог задан через переменную среды STAVLEN_HOME."));
    // Both variables are now set, and the notice still names STAVLEN_HOME. The database variable
    // is mentioned only after the other one is cleared.
    set_env("STAVLEN_DB_PATH", sandbox() + QStringLiteral("/x.db"));
    EXPECT_EQ(get_storage_environment_notice(), QStringLiteral("Рабочий каталог задан через переменную среды STAVLEN_HOME."));
    set_env("STAVLEN_HOME", QString());
    EXPECT_EQ(get_storage_environment_notice(), QStringLiteral("Активная база данных задана через переменную среды STAVLEN_DB_PATH."));
    EXPECT_EQ(get_database_environment_override().value(), canonical_path(sandbox() + QStringLiteral("/x.db")));
    // A single blank means no override, so the notice becomes empty and the optional holds
    // nothing.
    set_env("STAVLEN_DB_PATH", QStringLiteral(" "));
    EXPECT_EQ(get_storage_environment_notice(), QString());
    EXPECT_FALSE(get_database_environment_override());

    set_env("STAVLEN_BUNDLE_ROOT", sandbox() + QStringLiteral("/bundle"));
    EXPECT_EQ(get_bundle_root(), canonical_path(sandbox() + QStringLiteral("/bundle")));
    EXPECT_EQ(get_bundle_path(QStringLiteral("templates/sources/official/a.docx")),
              canonical_path(sandbox() + QStringLiteral("/bundle")) + QStringLiteral("/templates/sources/official/a.docx"));
    const QString absolute = sandbox() + QStringLiteral("/elsewhere/f.docx");
    EXPECT_EQ(get_bundle_path(absolute), absolute);
    set_env("STAVLEN_BUNDLE_ROOT", QStringLiteral("  "));
    EXPECT_NE(get_bundle_root(), canonical_path(sandbox() + QStringLiteral("/bundle")));
}

// A program started from a build folder reads its shipped files from the source tree, wherever
// the build folder lies; an installed one reads them from its own folder. scripts/check_install
// runs this test from a program folder it installed, with KADRION_CHECK_INSTALLED set.
TEST_F(StoragePathsTest, ShippedFilesComeFromBesideTheExecutableOnlyInAnInstalledProgram) {
    // Only the presence of the variable counts, whatever its value is.
    const bool installed = qEnvironmentVariableIsSet("KADRION_CHECK_INSTALLED");
    const QString program_folder = canonical_path(QCoreApplication::applicationDirPath());
    const QString resources = installed ? program_folder : canonical_path(QStringLiteral(KADRION_SOURCE_ROOT "/resources"));
    EXPECT_EQ(is_frozen_runtime(), installed);
    EXPECT_EQ(get_bundle_root(), resources);
    EXPECT_EQ(get_install_root(), resources);
    // Counted so that the loop cannot pass by skipping every definition: exactly five must name an
    // official source file.
    int forms = 0;
    for (const TemplateDefinition &definition : SYSTEM_TEMPLATE_DEFINITIONS) {
        if (definition.official_source_relative_path.isEmpty())
            continue;
        ++forms;
        const QString form = get_bundle_path(definition.official_source_relative_path);
        // The slash is part of the prefix, so a sibling folder whose name merely begins like the
        // resources folder does not match.
        EXPECT_TRUE(form.startsWith(resources + u'/')) << form.toStdString();
        EXPECT_TRUE(QFileInfo(form).isFile()) << form.toStdString();
    }
    EXPECT_EQ(forms, 5);
}

TEST_F(StoragePathsTest, HomeMarkIsExpanded) {
    // The tilde stands for the home folder, which is sandbox()/home here, and the Cyrillic name
    // with a blank must come through unchanged.
    set_env("STAVLEN_HOME", QStringLiteral("~/Кадрион данные"));
    EXPECT_EQ(get_app_root(), canonical_path(sandbox() + QStringLiteral("/home/Кадрион данные")));
}
