#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A value of an official form that did not fit in its boxes: the characters beyond the
// last box were dropped. The screens warn about these after a generation.
struct CutFormField {
    QString form_name;   // the form's template name, as the catalogue gives it
    QString field_label; // what the user knows the field by ("Фамилия", "Место работы", ...)
    int characters_kept = 0;
    int characters_given = 0;

    bool operator==(const CutFormField &) const = default;
};

using CutFormFields = QList<CutFormField>;

// One warning line per form, forms in the order they first appear, each field label once:
// "Не поместилось в форму «{form name}»: {label}, {label}."
QStringList format_cut_form_fields(const CutFormFields &fields);
