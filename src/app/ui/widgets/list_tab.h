#pragma once

#include "database/sqlite_db.h"
#include "repositories/base_repository.h"
#include "ui/dialogs/storing_dialog.h"
#include "ui/record_card_protocol.h"
#include "ui/ui_guard.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ColumnFitter;
class QLabel;
class QPushButton;
class QTableView;
class RowTableModel;
class TextSizeDelegate;

// The common frame of the simple list tabs (employers, locations, employments): the
// heading, a left-aligned row of "Добавить", "Редактировать", "Удалить" (and "Обновить"
// where asked) that wraps on a narrow window, and a read-only table taking the rest of the
// height, one row per record in the order the tab loads them, whole rows selected one at a
// time, no row numbers, the last column stretched.
// A double-click on a row acts as "Редактировать".
//
// A tab supplies its columns, the reading of its rows and of one record by id, and
// implements the three actions, usually with selected_record_or_inform, run_card and
// confirm_and_delete. Its constructor calls refresh_data() once at its end (the frame
// cannot: the tab's reading is not there yet while the frame is built).
//
// The tab keeps only what it shows: each row's id and cell texts, behind a table model.
// A card or a question about a row reads its record anew by the row's id.
class ListTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString DELETE_REFUSED_TITLE = QStringLiteral("Удаление невозможно");
    // Columns are sized to their contents up to this width, and narrower where the table
    // cannot show them all; a longer text is cut short in its cell and shown whole in its
    // tool tip.
    static constexpr int MAX_COLUMN_WIDTH = 300;
    // Columns are sized to the texts of this many rows (those in view first): measuring
    // every cell of thousands of rows costs more than the whole fill.
    static constexpr int RESIZE_PRECISION_ROWS = 200;

    struct Column {
        QString header;
        // The cell's text for a record, where the tab's rows are drawn from whole records
        // (load_records); a value the record lacks shows as "".
        std::function<QString(const QVariantMap &record)> cell;
    };

    // One row as shown: its record's id and its cells' texts in column order.
    struct Row {
        qint64 id = 0;
        QStringList cells;
        bool operator==(const Row &other) const = default;
    };
    using Rows = QList<Row>;

    // Reads the rows anew, redraws the table and sizes every column to its contents
    // (up to MAX_COLUMN_WIDTH); the row that was current stays current while its id is listed.
    // A failure is shown in a warning titled with the tab's name; the table stays as it was.
    void refresh_data();

    const QString &title() const { return m_title; }
    // The rows shown, in the tab's order.
    const Rows &rows() const { return m_rows; }
    // The id of the row at the table's current row; none without a current row.
    std::optional<qint64> selected_id() const;
    // The record of the current row, read anew by its id; none without a current row or
    // when the record is gone.
    std::optional<QVariantMap> selected_record() const;

protected:
    struct Setup {
        QString title;  // the heading, and the title of the tab's message boxes
        QList<Column> columns;
        bool with_refresh_button = false;
        // First lines of the warnings for failures no rule of the tab words otherwise.
        QString load_failure_text = QStringLiteral("Не удалось загрузить список.");
        QString save_failure_text = QStringLiteral("Не удалось сохранить запись.");
        QString delete_failure_text = QStringLiteral("Не удалось удалить запись.");
        // The columns that give way, widest first, where the table is narrower than its
        // contents (their cells cut short, whole in the tool tip); none: every column.
        QList<int> narrowable_columns = {};
    };

    explicit ListTab(Setup setup, QWidget *parent = nullptr);

    // The rows to show, in display order. By default the records of load_records, each
    // drawn through the columns' cells and given its "id"; the records are not kept.
    virtual Rows load_rows();
    // The tab's records, in display order (its repository's get_all), for a tab whose rows
    // are drawn from whole records.
    virtual RecordList load_records() { return {}; }
    // One record as its card opens it (the repository's get_by_id); none when it is gone.
    virtual std::optional<QVariantMap> read_record(qint64 id) const = 0;
    virtual void add_requested() = 0;     // "Добавить"
    virtual void edit_requested() = 0;    // "Редактировать" and a double-click
    virtual void delete_requested() = 0;  // "Удалить"

    // The selected record, read anew; without one, an information box titled with the tab's
    // name shows the text and none comes back. A record gone since the list was read is no
    // selection: the list is read anew first. A failed read is shown after failure_text (the
    // tab's load failure text when none is given).
    std::optional<QVariantMap> selected_record_or_inform(const QString &no_selection_text,
                                                         const QString &failure_text = QString());

    // Runs the card modally through the dialog runner. On Save, store() runs while the card
    // is still open: a failure is shown as a warning and the card stays open with what was
    // typed; once stored, the card closes and the table is filled anew. Cancelled: nothing
    // is written or reloaded. True when the card was accepted and stored.
    bool run_card(StoringDialog &card, const std::function<void()> &store);

    // The opening protocol of the tabs' cards: the card is built with the tab as parent
    // and the record (none for a new one; a failure while it loads is shown as a warning
    // titled with the tab's name after open_failure_text), run modally, and on acceptance
    // its get_data() goes to create, or to update with the record's id.
    template <class Card, class Repository>
    bool open_card_and_store(const std::optional<QVariantMap> &record, const Repository &repository,
                             const QString &open_failure_text) {
        return open_record_card<Card>(this, {record, m_title, m_save_failure_text, create_or_update(repository, record),
                                             [this] { refresh_data(); }, open_failure_text});
    }

    // A column showing one field's text as stored.
    static Column text_column(const QString &header, const QString &key);

    // Asks the yes/no question; any answer but "Да" stops with nothing done. Then remove()
    // runs: the database's integrity error shows refusal_text in a warning titled
    // "Удаление невозможно", another failure a warning titled with the tab's name, and on
    // success the table is filled anew. True when the record was deleted.
    bool confirm_and_delete(const QString &question_title, const QString &question, const QString &refusal_text,
                            const std::function<void()> &remove);

private:
    void show_rows(Rows rows);
    void fit_columns();

    // Named after their members (tests find them by these names).
    QLabel *title_label = nullptr;
    QPushButton *add_button = nullptr;
    QPushButton *edit_button = nullptr;
    QPushButton *delete_button = nullptr;
    QPushButton *refresh_button = nullptr; // only where the setup asks for it
    QTableView *table = nullptr;           // the row's id is the first cell's Qt::UserRole data
    ColumnFitter *m_fitter = nullptr;

    QString m_title;
    QList<Column> m_columns;
    QString m_load_failure_text;
    QString m_save_failure_text;
    QString m_delete_failure_text;
    Rows m_rows;
    RowTableModel *m_model = nullptr;
    TextSizeDelegate *m_sizes = nullptr;
};
