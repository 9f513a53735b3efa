/*
 * Turns a configured server address and an endpoint path into one request address, trimming both
 * before they are joined.
 */
#include "services/server_endpoint_resolver.h"

using namespace Qt::StringLiterals;

namespace {

QString value_text(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString().trimmed();
}

}  // namespace

QString normalize_server_base_url(const QVariant &value, const QString &default_url) {
    QString url = value_text(value);
    if (url.isEmpty())
        url = default_url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString build_server_endpoint_url(const QVariant &base_url, const QString &endpoint_path) {
    const QString base = normalize_server_base_url(base_url);
    QString path = endpoint_path.trimmed();
    if (base.isEmpty())
        return path;
    if (path.startsWith(u"http://"_s) || path.startsWith(u"https://"_s))
        return path;
    // A base that itself ends with the API path takes the same prefix off the endpoint: base
    // "host/api/v1/kadrion" and path "/api/v1/kadrion/check" leave "/check" to append, so the
    // prefix appears once.
    if (base.endsWith(API_BASE_PATH, Qt::CaseInsensitive)) {
        if (path.startsWith(API_BASE_PATH, Qt::CaseInsensitive))
            path.remove(0, API_BASE_PATH.size());
        return base + path;
    }
    return base + path;
}
