#pragma once

#include "repositories/base_repository.h"
#include "ui/dialogs/storing_dialog.h"
#include "ui/ui_guard.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// How one screen opens the card of an employer, a location or an employment: with the
// record it read (none for a new one), its own title and failure texts, where the card's
// data goes, and its own refresh after an accepted card.
struct RecordCardRequest {
    std::optional<QVariantMap> record; // none: a new record
    QString title;                     // of the warning boxes
    QString save_failure_text;         // the first line when the store step fails
    // Stores the card's data while the card is still open: a failure keeps it open with
    // what was typed.
    std::function<void(const QVariantMap &data)> store;
    std::function<void()> refresh; // after an accepted card; may be empty
    // The first line of the warning when the card cannot be built (its lists are read from
    // the database); empty: the failure goes to the opener.
    QString open_failure_text;
};

// The card protocol these openers follow: the card is built with the opener as parent and
// the record, runs through the dialog runner, stores on Save, and the opener's refresh runs
// once it is accepted. True when the card was accepted and stored.
template <class Card> bool open_record_card(QWidget *opener, const RecordCardRequest &request) {
    std::unique_ptr<Card> card;
    const auto build = [&] {
        card = request.record ? std::make_unique<Card>(opener, *request.record) : std::make_unique<Card>(opener);
    };
    if (request.open_failure_text.isEmpty())
        build();
    else if (!guard(opener, request.title, request.open_failure_text, build))
        return false;
    if (!run_and_store(*card, request.title, request.save_failure_text, [&] { request.store(card->get_data()); }))
        return false;
    if (request.refresh)
        request.refresh();
    return true;
}

// The store step into a repository: a new record is created, a read one updated under its id.
template <class Repository>
std::function<void(const QVariantMap &)> create_or_update(const Repository &repository,
                                                          const std::optional<QVariantMap> &record) {
    const qint64 id = record ? record_id(*record, QStringLiteral("id")).value_or(0) : 0;
    const bool is_new = !record;
    return [&repository, id, is_new](const QVariantMap &data) {
        if (is_new)
            repository.create(data);
        else
            repository.update(id, data);
    };
}
