/*
 * Fixes how an endpoint's address is joined from a configured base and a path, and how the base is
 * tidied on its own. Each test is a table of inputs with the exact text expected, run through one
 * loop. The base is a QVariant, so a missing setting is covered along with a blank one.
 */
#include "services/server_endpoint_resolver.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// gtest prints a std::string as readable text, so a failed comparison shows both addresses.
std::string u8(const QString &text) { return text.toStdString(); }

// Starts with the prefix that some of the bases below already end with. In those cases the prefix
// must appear once in the result, not twice.
const QString kFindInn = u"/api/v1/kadrion/employees/find-inn"_s;

TEST(ServerEndpointResolverTest, BuildsEndpointAddresses) {
    struct Case {
        QVariant base;
        QString path;
        QString expected;
    };
    // Outer spaces and trailing slashes of the base go first. If the base then ends with the API
    // prefix, in whatever letter case, the prefix is cut from the path and the base's spelling
    // stays: ".../API/V1/KADRION" gives ".../API/V1/KADRION/employees/find-inn". A base with
    // nothing left returns the path alone, and a path that is a full http or https address is
    // returned without the base.
    const Case cases[] = {
        {u"https://check.example"_s, kFindInn, u"https://check.example/api/v1/kadrion/employees/find-inn"_s},
        {u"https://check.example/"_s, kFindInn, u"https://check.example/api/v1/kadrion/employees/find-inn"_s},
        {u"https://check.example///"_s, kFindInn, u"https://check.example/api/v1/kadrion/employees/find-inn"_s},
        {u"  https://check.example/  "_s, u"  "_s + kFindInn + u" "_s,
         u"https://check.example/api/v1/kadrion/employees/find-inn"_s},
        {u"https://check.example/api/v1/kadrion"_s, kFindInn,
         u"https://check.example/api/v1/kadrion/employees/find-inn"_s},
        {u"https://check.example/api/v1/kadrion/"_s, kFindInn,
         u"https://check.example/api/v1/kadrion/employees/find-inn"_s},
        {u"https://check.example/API/V1/KADRION"_s, kFindInn,
         u"https://check.example/API/V1/KADRION/employees/find-inn"_s},
        {u"https://check.example/api/v1/kadrion"_s, u"/API/V1/Kadrion/employers/lookup-by-inn"_s,
         u"https://check.example/api/v1/kadrion/employers/lookup-by-inn"_s},
        // A base path that ends elsewhere keeps the whole endpoint path.
        {u"https://check.example/proxy"_s, kFindInn,
         u"https://check.example/proxy/api/v1/kadrion/employees/find-inn"_s},
        // Under the base path, an endpoint outside it is appended as it is.
        {u"https://check.example/api/v1/kadrion"_s, u"/health"_s, u"https://check.example/api/v1/kadrion/health"_s},
        {u""_s, kFindInn, kFindInn},
        {u"   "_s, kFindInn, kFindInn},
        {QVariant(), kFindInn, kFindInn},
        {u"///"_s, kFindInn, kFindInn},
        {u"https://check.example"_s, u"https://other.example/x"_s, u"https://other.example/x"_s},
        {u"https://check.example/api/v1/kadrion"_s, u"http://other.example/api/v1/kadrion/x"_s,
         u"http://other.example/api/v1/kadrion/x"_s},
    };
    for (const Case &c : cases) {
        // The inputs are printed too, because several cases expect the same address.
        EXPECT_EQ(u8(build_server_endpoint_url(c.base, c.path)), u8(c.expected))
            << u8(c.base.toString()) << " + " << u8(c.path);
    }
}

TEST(ServerEndpointResolverTest, NormalisesTheBaseAddress) {
    struct Case {
        QVariant value;
        QString default_url;
        QString expected;
    };
    const Case cases[] = {
        {u"  "_s, u"https://site.example/"_s, u"https://site.example"_s},
        {QVariant(), u" https://site.example// "_s, u"https://site.example"_s},
        {u"https://check.example/api/v1/kadrion//"_s, u"https://site.example"_s,
         u"https://check.example/api/v1/kadrion"_s},
        {u" https://check.example "_s, QString(), u"https://check.example"_s},
        {u""_s, QString(), u""_s},
        {u"/"_s, QString(), u""_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(u8(normalize_server_base_url(c.value, c.default_url)), u8(c.expected))
            << u8(c.value.toString());
    }
    // The default may be left out of the call.
    EXPECT_EQ(u8(normalize_server_base_url(u"https://check.example/"_s)), "https://check.example");
}

}  // namespace
