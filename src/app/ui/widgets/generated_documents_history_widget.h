#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QTableWidget;

// The documents generated for one employee or one employer, newest first, with buttons
// that open a row's file and its folder.
class GeneratedDocumentsHistoryWidget : public QWidget {
    Q_OBJECT
public:
    // scope: "employee" or "employer". An empty title takes the scope's default.
    explicit GeneratedDocumentsHistoryWidget(const QString &scope, std::optional<qint64> entity_id = std::nullopt,
                                             const QString &title = QString(), QWidget *parent = nullptr);

    QString scope() const { return m_scope; }
    std::optional<qint64> entity_id() const { return m_entity_id; }
    void set_entity_id(std::optional<qint64> entity_id);
    // What the information line reads while there is no entity; by default
    // "История появится после сохранения записи.".
    void set_no_entity_text(const QString &text);
    void refresh_data();

    QLabel *info_label() const { return m_info_label; }
    QTableWidget *table() const { return m_table; }

    // The file name shown for a row: a packet by its folder, every other row by its file.
    static QString display_file_name(const QVariantMap &record);
    // An absolute stored path as it is; a relative one inside the current working data folder.
    static QString resolve_stored_path(const QString &stored_path);

    // Row actions, also reached by the row's buttons.
    void open_file(const QVariantMap &record);
    void open_folder(const QVariantMap &record);

private:
    void load_rows();

    QString m_scope;
    std::optional<qint64> m_entity_id;
    QString m_title;
    QString m_no_entity_text;
    QLabel *m_info_label = nullptr;
    QTableWidget *m_table = nullptr;
};
