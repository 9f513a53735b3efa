#pragma once

// What the program knows about the fields of an employee beyond the columns:
// labels, the computed one-line texts and the initial card settings.
// now_timestamp, the one source of time stamps, comes from the program's clock.
#include "services/time_utils.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Russian label of each employee field.
inline const QMap<QString, QString> EMPLOYEE_FIELD_LABELS = {
    {QStringLiteral("last_name"), QStringLiteral("Фамилия")},
    {QStringLiteral("first_name"), QStringLiteral("Имя")},
    {QStringLiteral("middle_name"), QStringLiteral("Отчество")},
    {QStringLiteral("birth_date"), QStringLiteral("Дата рождения")},
    {QStringLiteral("citizenship"), QStringLiteral("Гражданство")},
    {QStringLiteral("legal_status"), QStringLiteral("Основание пребывания/работы")},
    {QStringLiteral("status"), QStringLiteral("Статус")},
    {QStringLiteral("passport_series"), QStringLiteral("Серия паспорта")},
    {QStringLiteral("passport_number"), QStringLiteral("Номер паспорта")},
    {QStringLiteral("passport_issue_date"), QStringLiteral("Дата выдачи паспорта")},
    {QStringLiteral("passport_expiry_date"), QStringLiteral("Срок действия паспорта")},
    {QStringLiteral("passport_issued_by"), QStringLiteral("Кем выдан паспорт")},
    {QStringLiteral("passport_full"), QStringLiteral("Паспорт полностью")},
    {QStringLiteral("migration_card_number"), QStringLiteral("Миграционная карта номер")},
    {QStringLiteral("migration_entry_date"), QStringLiteral("Дата въезда")},
    {QStringLiteral("migration_registration_expiry"), QStringLiteral("Срок миграционного учета")},
    {QStringLiteral("migration_region"), QStringLiteral("Регион миграционного учета")},
    {QStringLiteral("migration_district"), QStringLiteral("Район миграционного учета")},
    {QStringLiteral("migration_city"), QStringLiteral("Город миграционного учета")},
    {QStringLiteral("migration_settlement"), QStringLiteral("Населенный пункт миграционного учета")},
    {QStringLiteral("migration_street"), QStringLiteral("Улица миграционного учета")},
    {QStringLiteral("migration_house"), QStringLiteral("Дом миграционного учета")},
    {QStringLiteral("migration_building"), QStringLiteral("Корпус миграционного учета")},
    {QStringLiteral("migration_structure"), QStringLiteral("Строение миграционного учета")},
    {QStringLiteral("migration_apartment"), QStringLiteral("Квартира миграционного учета")},
    {QStringLiteral("migration_address_full"), QStringLiteral("Полный адрес миграционного учета")},
    {QStringLiteral("patent_series"), QStringLiteral("Серия патента")},
    {QStringLiteral("patent_number"), QStringLiteral("Номер патента")},
    {QStringLiteral("patent_issue_date"), QStringLiteral("Дата выдачи патента")},
    {QStringLiteral("patent_expiry_date"), QStringLiteral("Срок патента")},
    {QStringLiteral("patent_issued_by"), QStringLiteral("Кем выдан патент")},
    {QStringLiteral("patent_region"), QStringLiteral("Регион патента")},
    {QStringLiteral("patent_profession"), QStringLiteral("Профессия по патенту")},
    {QStringLiteral("patent_full"), QStringLiteral("Патент полностью")},
    {QStringLiteral("rvp_series"), QStringLiteral("Серия РВП")},
    {QStringLiteral("rvp_number"), QStringLiteral("Номер РВП")},
    {QStringLiteral("rvp_issue_date"), QStringLiteral("Дата выдачи РВП")},
    {QStringLiteral("rvp_expiry_date"), QStringLiteral("Срок РВП")},
    {QStringLiteral("rvp_issued_by"), QStringLiteral("Кем выдан РВП")},
    {QStringLiteral("rvp_decision_number"), QStringLiteral("Номер решения по РВП")},
    {QStringLiteral("rvp_full"), QStringLiteral("РВП полностью")},
    {QStringLiteral("vnzh_series"), QStringLiteral("Серия ВНЖ")},
    {QStringLiteral("vnzh_number"), QStringLiteral("Номер ВНЖ")},
    {QStringLiteral("vnzh_issue_date"), QStringLiteral("Дата выдачи ВНЖ")},
    {QStringLiteral("vnzh_expiry_date"), QStringLiteral("Срок ВНЖ")},
    {QStringLiteral("vnzh_issued_by"), QStringLiteral("Кем выдан ВНЖ")},
    {QStringLiteral("vnzh_decision_number"), QStringLiteral("Номер решения по ВНЖ")},
    {QStringLiteral("vnzh_is_indefinite"), QStringLiteral("ВНЖ бессрочный")},
    {QStringLiteral("vnzh_full"), QStringLiteral("ВНЖ полностью")},
    {QStringLiteral("snils"), QStringLiteral("СНИЛС")},
    {QStringLiteral("inn"), QStringLiteral("ИНН")},
    {QStringLiteral("phone"), QStringLiteral("Телефон")},
    {QStringLiteral("residence_region"), QStringLiteral("Регион проживания")},
    {QStringLiteral("residence_district"), QStringLiteral("Район проживания")},
    {QStringLiteral("residence_city"), QStringLiteral("Город проживания")},
    {QStringLiteral("residence_settlement"), QStringLiteral("Населенный пункт проживания")},
    {QStringLiteral("residence_street"), QStringLiteral("Улица проживания")},
    {QStringLiteral("residence_house"), QStringLiteral("Дом проживания")},
    {QStringLiteral("residence_building"), QStringLiteral("Корпус проживания")},
    {QStringLiteral("residence_structure"), QStringLiteral("Строение проживания")},
    {QStringLiteral("residence_apartment"), QStringLiteral("Квартира проживания")},
    {QStringLiteral("residence_address_full"), QStringLiteral("Полный адрес проживания")},
    {QStringLiteral("notes"), QStringLiteral("Примечание")},
};

// The label of a field; a field without one is shown by its key.
QString employee_field_label(const QString &field_name);

// Fields whose values are composed from other fields, never typed by the user.
inline const QStringList COMPUTED_EMPLOYEE_FIELDS = {
    QStringLiteral("passport_full"),          QStringLiteral("patent_full"),
    QStringLiteral("rvp_full"),               QStringLiteral("vnzh_full"),
    QStringLiteral("migration_address_full"), QStringLiteral("residence_address_full"),
};

namespace employee_helpers_detail {
QList<QVariantMap> build_field_settings_seed();
}

// Initial field settings of the employee card, in display order. Rows carry
// entity_name, field_name, is_required, is_read_only, is_visible, display_order
// and is_computed (integers).
inline const QList<QVariantMap> EMPLOYEE_FIELD_SETTINGS_SEED = employee_helpers_detail::build_field_settings_seed();

// One-line document texts; any key of the record may be missing. Values are
// inserted trimmed and otherwise as given (dates keep the caller's form).
QString compose_passport_full(const QVariantMap &record);
QString compose_patent_full(const QVariantMap &record);
QString compose_rvp_full(const QVariantMap &record);
QString compose_vnzh_full(const QVariantMap &record);
// prefix is "migration" or "residence". When no address part is filled, the
// trimmed full_fallback, else the trimmed older_fallback.
QString compose_address_full(const QVariantMap &record, const QString &prefix,
                             const QVariant &full_fallback = QVariant(),
                             const QVariant &older_fallback = QVariant());

// The seed row of the field, or the default setting of a field without one.
QVariantMap default_field_setting(const QString &field_name);
