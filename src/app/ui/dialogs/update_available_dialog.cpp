/*
 * Shows the details of a published release and opens its web pages on request. The constructor
 * builds the whole window from its own copy of the check result, and that copy later supplies the
 * page addresses too. Both page buttons end in open_page(), which closes the dialog as accepted
 * only after the desktop opener reports success; otherwise it warns and leaves the dialog open, so
 * the other button can still be tried.
 */
#include "ui/dialogs/update_available_dialog.h"

#include "platform/desktop_opener.h"
#include "ui/message_box.h"
#include "ui/ui_guard.h"
#include "ui/widgets/plain_text_label.h"
#include "ui/window_size.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString TITLE = QStringLiteral("Обновления");
const QString ACTION_FAILED = QStringLiteral("Не удалось выполнить действие.");

} // namespace

// Trims each note and drops blank ones before adding the dash, so {" a ", "", "b"} gives "- a" and
// "- b" on two lines. A list that is empty or holds only blanks gives the placeholder sentence, so
// the box is not left empty.
QString UpdateAvailableDialog::build_notes_text(const QStringList &notes) {
    QStringList lines;
    for (const QString &note : notes) {
        const QString text = note.trimmed();
        if (!text.isEmpty()) lines.append(QStringLiteral("- ") + text);
    }
    if (lines.isEmpty()) return QStringLiteral("Краткое описание изменений пока не опубликовано.");
    return lines.join(QLatin1Char('\n'));
}

UpdateAvailableDialog::UpdateAvailableDialog(const UpdateCheckResult &update_info, QWidget *parent)
    : QDialog(parent), m_update_info(update_info) {
    setWindowTitle(QStringLiteral("Доступна новая версия"));
    setModal(true);
    resize_within_screen(this, QSize(560, 420));

    auto *layout = new QVBoxLayout(this);

    // Only the test is trimmed: a title of nothing but spaces falls back to the general sentence,
    // while any other title is shown exactly as received.
    const QString headline = m_update_info.title.trimmed().isEmpty()
                                 ? QStringLiteral("На сайте опубликован новый выпуск программы.")
                                 : m_update_info.title;
    // Everything shown here comes from the web site: plain text labels never read it as markup.
    auto *headline_label = plain_text_label(headline);
    headline_label->setObjectName(QStringLiteral("headline"));
    layout->addWidget(headline_label);

    auto *release_group = new QGroupBox(QStringLiteral("Сведения о выпуске"));
    auto *form = new QFormLayout(release_group);
    form->addRow(QStringLiteral("Текущая версия"), plain_text_label(m_update_info.current_version));
    form->addRow(QStringLiteral("Доступна версия"), plain_text_label(m_update_info.latest_version));
    form->addRow(QStringLiteral("Дата сборки"), plain_text_label(m_update_info.build_date));
    form->addRow(QStringLiteral("Канал релиза"), plain_text_label(m_update_info.release_channel));
    layout->addWidget(release_group);

    auto *notes_group = new QGroupBox(QStringLiteral("Кратко об изменениях"));
    auto *notes_layout = new QVBoxLayout(notes_group);
    auto *notes = new QPlainTextEdit;
    // Tab moves on to the buttons instead of being taken by the text box.
    notes->setTabChangesFocus(true);
    notes->setObjectName(QStringLiteral("release_notes"));
    notes->setReadOnly(true);
    // The notes come from the site as well, so they are set as plain text and tags in them stay
    // visible as characters.
    notes->setPlainText(build_notes_text(m_update_info.release_notes));
    notes_layout->addWidget(notes);
    // Stretch 1 gives the notes the extra height when the window grows.
    layout->addWidget(notes_group, 1);

    auto *buttons = new QHBoxLayout;
    m_download_button = new QPushButton(QStringLiteral("Открыть страницу загрузки"));
    m_updates_button = new QPushButton(QStringLiteral("Открыть страницу обновлений"));
    m_later_button = new QPushButton(QStringLiteral("Напомнить позже"));
    buttons->addWidget(m_download_button);
    buttons->addWidget(m_updates_button);
    buttons->addWidget(m_later_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Each page button works inside guard, because an exception must not escape from a slot into
    // Qt's event loop.
    connect(m_download_button, &QPushButton::clicked, this,
            [this] { guard(this, TITLE, ACTION_FAILED, [this] { open_download_page(); }); });
    connect(m_updates_button, &QPushButton::clicked, this,
            [this] { guard(this, TITLE, ACTION_FAILED, [this] { open_updates_page(); }); });
    connect(m_later_button, &QPushButton::clicked, this, &QDialog::reject);
}

void UpdateAvailableDialog::open_download_page() {
    open_page(m_update_info.download_page_url, QStringLiteral("Не удалось открыть страницу загрузки."));
}

void UpdateAvailableDialog::open_updates_page() {
    open_page(m_update_info.updates_page_url, QStringLiteral("Не удалось открыть страницу обновлений."));
}

void UpdateAvailableDialog::open_page(const QString &url, const QString &failure_text) {
    const QString address = url.trimmed();
    // The empty test comes first, so the opener is not asked to open a blank address. Spaces
    // around the address are trimmed off before it becomes a QUrl.
    if (!address.isEmpty() && desktop_opener()->open_url(QUrl(address))) {
        accept();
        return;
    }
    // Reached both for a blank address and for a failed opening; the second line of the warning
    // tells the two apart.
    MessageBox::warning(this, TITLE,
                        failure_text + QLatin1Char('\n') +
                            (address.isEmpty() ? QStringLiteral("Адрес не указан.") : address_for_display(address)));
}
