#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

// The program's one clock. Tests pin it with set_clock_for_tests.
QDateTime now_datetime();
QDate today();
// Local time, second precision, no zone: 2024-03-07T14:05:09.
QString now_timestamp();
QString format_timestamp(const QDateTime &value);

void set_clock_for_tests(std::function<QDateTime()> clock);
void reset_clock();
