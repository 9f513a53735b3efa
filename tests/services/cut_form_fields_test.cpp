/*
 * Checks that cut fields are grouped into one message line per form, forms in the order they first
 * appear, and that no fields give no lines.
 */
#include "services/cut_form_fields.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CutFormFieldsTest, OneLinePerFormInFirstAppearanceOrderEachLabelOnce) {
    // The first form comes back after the second and repeats Фамилия, so grouping, order and
    // removal of duplicates are tested together.
    const CutFormFields fields = {
        {u"Уведомление о заключении договора"_s, u"Фамилия"_s, 20, 23},
        {u"Приложение к уведомлению"_s, u"Имя"_s, 10, 12},
        {u"Уведомление о заключении договора"_s, u"Место работы"_s, 80, 95},
        {u"Уведомление о заключении договора"_s, u"Фамилия"_s, 20, 23},
    };
    EXPECT_EQ(format_cut_form_fields(fields),
              (QStringList{u"Не поместилось в форму «Уведомление о заключении договора»: Фамилия, Место работы."_s,
                           u"Не поместилось в форму «Приложение к уведомлению»: Имя."_s}));
    EXPECT_TRUE(format_cut_form_fields({}).isEmpty());
}
