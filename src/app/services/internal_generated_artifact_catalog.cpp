/*
 * Sorts generated-document records into packets, summaries and ordinary documents by two of their
 * texts. The packet and summary tests do the comparing; the kind is derived from them and the
 * label from the kind, so a change in a test reaches every answer.
 */
#include "services/internal_generated_artifact_catalog.h"

using namespace Qt::StringLiterals;

namespace {

QString trimmed_text(const QVariantMap &record, const QString &key) {
    const QVariant value = record.value(key);
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString().trimmed();
}

}  // namespace

// Either match is enough: a record with another template_version is still a packet if its
// document_type says so.
bool is_migration_control_packet_record(const QVariantMap &record) {
    return trimmed_text(record, u"template_version"_s) == MIGRATION_CONTROL_PACKET_TEMPLATE_CODE ||
           trimmed_text(record, u"document_type"_s) == MIGRATION_CONTROL_PACKET_DOCUMENT_TYPE;
}

bool is_migration_control_summary_record(const QVariantMap &record) {
    return trimmed_text(record, u"template_version"_s) == MIGRATION_CONTROL_SUMMARY_TEMPLATE_CODE;
}

bool is_internal_migration_record(const QVariantMap &record) {
    return is_migration_control_packet_record(record) || is_migration_control_summary_record(record);
}

QString get_internal_migration_artifact_kind(const QVariantMap &record) {
    // Packet goes first because a record can pass both tests, by its document_type and its
    // template_version.
    if (is_migration_control_packet_record(record))
        return u"packet"_s;
    if (is_migration_control_summary_record(record))
        return u"summary"_s;
    return u"document"_s;
}

QString get_internal_migration_artifact_label(const QVariantMap &record) {
    const QString kind = get_internal_migration_artifact_kind(record);
    if (kind == u"packet"_s)
        return MIGRATION_CONTROL_PACKET_ARTIFACT_LABEL;
    if (kind == u"summary"_s)
        return MIGRATION_CONTROL_SUMMARY_ARTIFACT_LABEL;
    return NORMAL_GENERATED_ARTIFACT_LABEL;
}
