/*
 * Common ground for the provider tests: a fixture with a fixed clock, a check for results of
 * non-online providers, and one filled form. Tests hand the form, or an altered copy, to a
 * provider and compare the answer with exact values. The clock is shared by the whole program, so
 * it is set before each test and given back afterwards.
 */
#pragma once

#include "services/providers/provider_result.h"
#include "services/time_utils.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <ostream>

#include "support/qt_printers.h"

// Must spell the same moment as the clock set in SetUp.
inline const QString PINNED_TIMESTAMP = QStringLiteral("2024-03-07T14:05:09");

// Pins the program's clock so that checked_at can be compared whole.
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_clock_for_tests([] { return QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)); });
    }
    void TearDown() override { reset_clock(); }
};

// A field check carries nothing of the online providers' keys.
inline void expect_no_online_keys(const ProviderResult &result) {
    EXPECT_FALSE(result.is_local);
    EXPECT_TRUE(result.field_sources.isEmpty());
    EXPECT_TRUE(result.diagnostics.isEmpty());
    EXPECT_TRUE(result.fallback_reason.isEmpty());
    EXPECT_TRUE(result.lookup_action.isEmpty());
    EXPECT_TRUE(result.diagnostic_code.isEmpty());
    EXPECT_TRUE(result.assistance_title.isEmpty());
    EXPECT_TRUE(result.assistance_instructions.isEmpty());
    EXPECT_TRUE(result.assistance_url.isEmpty());
    EXPECT_TRUE(result.assistance_copy_text.isEmpty());
    EXPECT_TRUE(result.missing_fields.isEmpty());
}

// An employee whose data suffice for every assisted search.
inline QVariantMap complete_employee() {
    // The values are raw: outer blanks, a day-first birth date, a spaced series, a № sign. Tests
    // expect them normalised (31.01.1990 as 1990-01-31), so a change here breaks expected texts
    // elsewhere.
    return QVariantMap{
        {QStringLiteral("last_name"), QStringLiteral("  Иванов ")},
        {QStringLiteral("first_name"), QStringLiteral("Иван")},
        {QStringLiteral("middle_name"), QStringLiteral("Петрович")},
        {QStringLiteral("birth_date"), QStringLiteral("31.01.1990")},
        {QStringLiteral("passport_series"), QStringLiteral("12 34")},
        {QStringLiteral("passport_number"), QStringLiteral("№ 567890")},
        {QStringLiteral("passport_issue_date"), QStringLiteral("2020-05-01")},
    };
}
