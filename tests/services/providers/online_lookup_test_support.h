#pragma once

// A local peer for the online lookups and a shortened time-out unit: a bound of
// "4 seconds" lasts 4 x 50 ms here, so silence and trickles end quickly.

#include "platform/http_test_server.h"
#include "services/providers/online_lookup_support.h"
#include "services/providers/provider_test_support.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

inline constexpr int TEST_MS_PER_SECOND = 50;

class OnlineLookupTest : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        ASSERT_TRUE(server.listening());
        online_lookup::set_timeout_unit_for_tests(TEST_MS_PER_SECOND);
    }
    void TearDown() override {
        online_lookup::set_timeout_unit_for_tests(0);
        ProviderTest::TearDown();
    }

    HttpTestServer server;
};

// The named headers of a recorded request, in the order they were sent (the
// toolkit's own headers left out).
inline QList<QByteArray> header_order(const RecordedHttpRequest &request, const QList<QByteArray> &names) {
    QList<QByteArray> order;
    for (const auto &[key, value] : request.headers)
        for (const QByteArray &name : names)
            if (key.compare(name, Qt::CaseInsensitive) == 0) order.append(name);
    return order;
}

inline bool has_header(const RecordedHttpRequest &request, const QByteArray &name) {
    for (const auto &[key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The member names of a JSON object body in the order they were written.
inline QStringList json_key_order(const QByteArray &body) {
    const std::optional<OrderedJson> value = parse_json(body);
    QStringList keys;
    if (value && value->is_object())
        for (const auto &member : value->members()) keys.append(member.first);
    return keys;
}
