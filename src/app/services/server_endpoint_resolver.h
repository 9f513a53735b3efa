#pragma once

#include <QString>
#include <QVariant>

// Every endpoint of the check server lies under this path.
inline const QString API_BASE_PATH = QStringLiteral("/api/v1/kadrion");

// The value's text trimmed, else the trimmed default; then every trailing "/"
// removed. May be empty.
QString normalize_server_base_url(const QVariant &value, const QString &default_url = QString());

// Joins the base address and an endpoint path so that the API base path is never
// doubled; no separator is inserted (endpoint paths begin with "/"). An empty base
// or an absolute endpoint address gives the endpoint path alone.
QString build_server_endpoint_url(const QVariant &base_url, const QString &endpoint_path);
