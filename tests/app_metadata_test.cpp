/*
 * Checks the program's release constants and the texts built from them. Names, version, dates and
 * release texts are repeated here as literals, so a new release needs matching edits in several
 * tests. Addresses and requisites are instead compared with other constants, which checks how they
 * are joined and not what they hold. The last two tests cover the release notes, for the current
 * release and for entries with fields left out.
 */
#include "app_metadata.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// GoogleTest can print a std::string, so a failed comparison shows both texts.
std::string u8(const QString &text) { return text.toStdString(); }

const QString kClosingLine =
    u"Этот раздел хранится локально и может редактироваться вручную перед коммерческим релизом."_s;

TEST(AppMetadataTest, NamesVersionAndTitle) {
    EXPECT_EQ(u8(APP_NAME), u8(u"Ортавин Кадрион"_s));
    EXPECT_EQ(u8(DEVELOPER_NAME), u8(u"Ортавин"_s));
    EXPECT_EQ(u8(APP_VERSION), "0.9.5");
    EXPECT_EQ(u8(BUILD_DATE), "2026-04-11");
    EXPECT_EQ(u8(RELEASE_CHANNEL), "stable");
    // The title repeats the version, so a version change touches this line as well as the
    // APP_VERSION one.
    EXPECT_EQ(u8(build_main_window_title()), u8(u"Ортавин Кадрион 0.9.5 - Учет иностранных работников"_s));
    EXPECT_EQ(u8(APP_DESCRIPTION),
              u8(u"Ортавин Кадрион — локальное настольное приложение для учета иностранных работников, контроля "
                 u"сроков, документов и управленческих расчетов."_s));
}

TEST(AppMetadataTest, PageAddressesHangOffTheWebSite) {
    // With an empty site address the joined comparisons below could still hold, so the test stops
    // here.
    ASSERT_FALSE(WEBSITE_URL.isEmpty());
    // A slash at the end would be doubled in every page address, since each path starts with its
    // own.
    EXPECT_FALSE(WEBSITE_URL.endsWith(u'/'));
    EXPECT_EQ(u8(QUrl(WEBSITE_URL).host()), u8(WEBSITE_DOMAIN));
    EXPECT_EQ(u8(DOWNLOAD_PAGE_URL), u8(WEBSITE_URL + u"/download.html"_s));
    EXPECT_EQ(u8(UPDATES_PAGE_URL), u8(WEBSITE_URL + u"/updates.html"_s));
    EXPECT_EQ(u8(LATEST_RELEASE_INFO_URL), u8(WEBSITE_URL + u"/data/latest-release.json"_s));
    EXPECT_EQ(u8(RELEASES_INFO_URL), u8(WEBSITE_URL + u"/data/releases.json"_s));
    EXPECT_EQ(u8(WEBSITE_PLACEHOLDER), u8(WEBSITE_URL));
    EXPECT_EQ(u8(SUPPORT_CONTACT), u8(SUPPORT_EMAIL));
    EXPECT_EQ(u8(build_support_mailto_url()), u8(u"mailto:"_s + SUPPORT_EMAIL));
}

TEST(AppMetadataTest, RequisitesAreFourLines) {
    // Labels, their order and the three line breaks are fixed here, with no break after the
    // region; the values come from the constants.
    EXPECT_EQ(u8(build_formatted_requisites()),
              u8(OWNER_LEGAL_NAME + u"\nИНН "_s + OWNER_INN + u"\nОГРНИП "_s + OWNER_OGRNIP + u"\nРегион: "_s +
                 OWNER_REGION));
}

TEST(AppMetadataTest, HistoryStartsWithTheCurrentVersion) {
    // Stops the test before index 1 is read from a shorter list.
    ASSERT_EQ(RELEASE_HISTORY.size(), 2);
    const ReleaseEntry current = get_current_release_entry();
    // The history runs from newest to oldest, and the current release is its first entry.
    EXPECT_EQ(current, RELEASE_HISTORY.first());
    EXPECT_EQ(u8(current.version), u8(APP_VERSION));
    EXPECT_EQ(u8(current.date), u8(BUILD_DATE));
    EXPECT_EQ(u8(current.channel), u8(RELEASE_CHANNEL));
    EXPECT_EQ(u8(current.title), u8(u"Понятные статусы проверок и следующие действия"_s));
    EXPECT_EQ(current.changes.size(), 4);

    // A release added in front would move this entry to index 2 and raise the size checked above
    // to 3.
    const ReleaseEntry &older = RELEASE_HISTORY[1];
    EXPECT_EQ(u8(older.version), "0.9.0");
    EXPECT_EQ(u8(older.date), "2026-04-08");
    EXPECT_EQ(u8(older.channel), "stable");
    EXPECT_EQ(u8(older.title), u8(u"Локальный desktop MVP"_s));
    EXPECT_EQ(older.changes, (QStringList{u"SQLite-база, модульная структура и основные реестры."_s,
                                          u"Документы, сроки, проверки, вложения, смены, расчеты и выплаты."_s,
                                          u"Реестр проблемных сотрудников и bulk-операции."_s}));
}

TEST(AppMetadataTest, ChangingTheCurrentEntryLeavesTheHistoryAlone) {
    // The entry is taken as a value, so a caller may edit it; the history must still show the old
    // title and all 4 changes.
    ReleaseEntry current = get_current_release_entry();
    current.title = u"changed"_s;
    current.changes.clear();
    EXPECT_EQ(u8(RELEASE_HISTORY.first().title), u8(u"Понятные статусы проверок и следующие действия"_s));
    EXPECT_EQ(RELEASE_HISTORY.first().changes.size(), 4);
}

TEST(AppMetadataTest, ReleaseNotesOfTheCurrentVersion) {
    const QString expected =
        u"Версия: 0.9.5\n"
        u"Дата сборки: 2026-04-11\n"
        u"Канал релиза: stable\n"
        u"Релиз: Понятные статусы проверок и следующие действия\n"
        u"\n"
        u"Что нового:\n"
        u"- Улучшено отображение результатов проверок: статусы работодателя, сотрудника, РКЛ и патента стали "
        u"понятнее и точнее.\n"
        u"- Исправлены формулировки controlled failure для проверки работодателя по ИНН без ложных сообщений о "
        u"недоступности онлайн-проверки или успешном fallback.\n"
        u"- Проверка ИНН работника, РКЛ и патента теперь честно показывает assisted и evidence-first сценарии с "
        u"понятными следующими действиями.\n"
        u"- Карточки, summary и registry labels используют согласованные user-facing статусы вместо generic "
        u"online-failure сообщений.\n"
        u"\n"_s +
        kClosingLine;
    EXPECT_EQ(u8(build_release_notes_text()), u8(expected));
    // A wholly empty entry stands for the current release and gets its title and changes. One
    // filled field ends that, as the cases of the next test show.
    EXPECT_EQ(u8(build_release_notes_text(ReleaseEntry{})), u8(expected));
    EXPECT_EQ(u8(CURRENT_RELEASE_NOTES), u8(expected));
}

TEST(AppMetadataTest, ReleaseNotesFallBackFieldByField) {
    struct Case {
        const char *name;
        ReleaseEntry entry;
        QString expected;
    };
    // Missing version, date and channel are taken from the current release, but a missing title
    // becomes a general one and missing changes leave the list empty. An entry with only a title
    // therefore shows version 0.9.5 without the changes of 0.9.5.
    const Case cases[] = {
        {"no title and no changes",
         {u"1.0.0"_s, u"2027-01-02"_s, u"beta"_s, QString(), {}},
         u"Версия: 1.0.0\nДата сборки: 2027-01-02\nКанал релиза: beta\nРелиз: Текущий релиз\n\nЧто нового:\n\n"_s +
             kClosingLine},
        {"only a title",
         {QString(), QString(), QString(), u"Заголовок"_s, {}},
         u"Версия: 0.9.5\nДата сборки: 2026-04-11\nКанал релиза: stable\nРелиз: Заголовок\n\nЧто нового:\n\n"_s +
             kClosingLine},
        {"only changes, date kept as stored",
         {QString(), u"02.01.2027"_s, QString(), QString(), {u"Первое"_s, u"Второе"_s}},
         u"Версия: 0.9.5\nДата сборки: 02.01.2027\nКанал релиза: stable\nРелиз: Текущий релиз\n\nЧто нового:\n"
         u"- Первое\n- Второе\n\n"_s +
             kClosingLine},
    };
    // A failed case is named in the output and does not keep the remaining ones from running.
    for (const Case &c : cases)
        EXPECT_EQ(u8(build_release_notes_text(c.entry)), u8(c.expected)) << c.name;
    EXPECT_FALSE(build_release_notes_text().endsWith(u'\n'));
}

}  // namespace
