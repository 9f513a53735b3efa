/*
 * Reads and writes the employers table through the statement helpers of BaseRepository. FIELDS is
 * the one column list behind the full SELECT, the INSERT and the UPDATE, and the bound values are
 * taken by that same list, so names and values stay in step. delete_record() opens its own
 * connection because its two statements must share a transaction. It does not consult
 * can_delete(), so a caller that wants the readable refusal has to ask for it first.
 */
#include "repositories/employer_repository.h"

#include "repositories/display_names_sql.h"

// id is left out on purpose: select_sql() puts it in front and update() binds it last. A name
// added here enters the SELECT, the INSERT and the UPDATE at once, so the table needs a column of
// that name.
const QStringList EmployerRepository::FIELDS = {
    QStringLiteral("type"),
    QStringLiteral("short_name"),
    QStringLiteral("full_name"),
    QStringLiteral("inn"),
    QStringLiteral("ogrn_or_ogrnip"),
    QStringLiteral("registration_address"),
    QStringLiteral("actual_address"),
    QStringLiteral("phone"),
    QStringLiteral("email"),
    QStringLiteral("okved"),
    QStringLiteral("territorial_mvd_body_name"),
    QStringLiteral("signer_name"),
    QStringLiteral("signer_position"),
    QStringLiteral("signer_authority_basis"),
    QStringLiteral("representative_name"),
    QStringLiteral("representative_position"),
    QStringLiteral("representative_authority_basis"),
    QStringLiteral("representative_trust_number"),
    QStringLiteral("representative_trust_date"),
    QStringLiteral("representative_passport_series"),
    QStringLiteral("representative_passport_number"),
    QStringLiteral("representative_passport_issue_date"),
    QStringLiteral("representative_passport_issued_by"),
    QStringLiteral("notes"),
    QStringLiteral("status"),
};

namespace {

// Ends without a clause or a trailing space; callers append theirs with a leading space, as in "
// WHERE id = ?".
QString select_sql() {
    return QStringLiteral("SELECT id, %1 FROM employers").arg(EmployerRepository::FIELDS.join(QStringLiteral(", ")));
}

} // namespace

RecordList EmployerRepository::get_all() const {
    return _fetch_all(select_sql() +
                      QStringLiteral(" ORDER BY short_name COLLATE NOCASE, full_name COLLATE NOCASE, id DESC"));
}

OptionList EmployerRepository::get_options() const {
    // A NULL name fails the <> '' test just as an empty one does, so both take the ELSE branch: id
    // 7 then shows as "Работодатель #7". The prefix is bound to the single question mark.
    const QString name = QStringLiteral("(CASE WHEN %1 <> '' THEN %1 ELSE ? || m.id END)")
                             .arg(employer_shown_name_sql(QStringLiteral("m")));
    return _fetch_options(
        QStringLiteral("SELECT id, display_name FROM (SELECT m.id AS id, %1 AS display_name FROM employers m) "
                       "ORDER BY display_name COLLATE NOCASE")
            .arg(name),
        {QStringLiteral("Работодатель #")});
}

std::optional<Record> EmployerRepository::get_by_id(qint64 employer_id) const {
    return _fetch_one(select_sql() + QStringLiteral(" WHERE id = ?"), {employer_id});
}

qint64 EmployerRepository::create(const QVariantMap &data) const {
    return _execute(insert_sql(QStringLiteral("employers"), FIELDS), values_of(data, FIELDS));
}

void EmployerRepository::update(qint64 employer_id, const QVariantMap &data) const {
    QVariantList params = values_of(data, FIELDS);
    // Bound after the field values because the WHERE placeholder follows the SET list.
    params.append(employer_id);
    _execute(update_sql(QStringLiteral("employers"), FIELDS), params);
}

void EmployerRepository::delete_record(qint64 employer_id) const {
    SqliteConnection db = get_connection();
    // Declared after db, so it is destroyed first, while the connection is still open.
    SqliteTransaction tx(db);
    db.execute(QStringLiteral("UPDATE locations SET default_employer_id = NULL WHERE default_employer_id = ?"),
               {employer_id});
    db.execute(QStringLiteral("DELETE FROM employers WHERE id = ?"), {employer_id});
    tx.commit();
}

EmployerDeleteCheck EmployerRepository::can_delete(qint64 employer_id) const {
    // count(*) without GROUP BY yields one row even when nothing matches, so the optional holds a
    // record before it is dereferenced. An id that no employment record names counts 0 and is
    // allowed.
    const qint64 count =
        _fetch_one(QStringLiteral("SELECT count(*) AS n FROM employment_records WHERE employer_id = ?"), {employer_id})
            ->value(QStringLiteral("n"))
            .toLongLong();
    if (count > 0)
        return {false, QStringLiteral("Работодатель используется в разделе трудоустройств.")};
    return {true, QString()};
}
