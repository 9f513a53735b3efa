/*
 * Groups the cut fields by form in two parallel lists, where one index addresses a form's name and
 * its labels, then joins each group into a line.
 */
#include "services/cut_form_fields.h"

using namespace Qt::StringLiterals;

QStringList format_cut_form_fields(const CutFormFields &fields) {
    QStringList forms;
    QList<QStringList> labels;
    for (const CutFormField &field : fields) {
        qsizetype at = forms.indexOf(field.form_name);
        if (at < 0) {
            forms << field.form_name;
            labels.append(QStringList());
            at = forms.size() - 1;
        }
        // The check is per form, so two forms can both list one label.
        if (!labels[at].contains(field.field_label))
            labels[at] << field.field_label;
    }
    QStringList lines;
    for (qsizetype i = 0; i < forms.size(); ++i)
        lines << u"Не поместилось в форму «"_s + forms[i] + u"»: "_s + labels[i].join(u", "_s) + u'.';
    return lines;
}
