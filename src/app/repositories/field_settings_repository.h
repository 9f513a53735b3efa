#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// How each employee field appears on the employee card (EmployeeFieldSetting records:
// id, entity_name, field_name, is_required, is_read_only, is_visible, display_order,
// is_computed, updated_at, plus the field's label). Every call opens its own connection.
class FieldSettingsRepository {
public:
    static const QStringList FIELDS;

    // The stored settings of the employee entity by display_order, then id; when none
    // is stored, copies of the seed (without id and updated_at). Each carries its label.
    QList<QVariantMap> get_employee_field_settings() const;
    QMap<QString, QVariantMap> get_employee_field_settings_map() const;
    // Inserts or replaces the given fields' settings in one transaction; a flag or an
    // order the row lacks comes from the field's default setting. A row without a
    // field name or with a value that is no whole number raises InvalidArgumentError
    // and nothing is stored. Other fields' settings stay as they are.
    void save_employee_field_settings(const QList<QVariantMap> &settings) const;
};
