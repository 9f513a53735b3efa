/*
 * Builds the fixed list of document packets once, during static initialization, and a lookup of
 * the same profiles by code. The list keeps the order written here, while the map is sorted by
 * code, so code that needs the catalogue order has to walk the list. The map holds copies made
 * from the finished list, which makes the order of the two definitions at the end significant.
 */
#include "services/document_packet_catalog.h"

using namespace Qt::StringLiterals;

namespace {

QList<PacketProfile> build_profiles() {
    // The three hire packets differ only in their first document, the contract; this shared tail
    // follows it, so hire_labor_packet comes to four codes. A change here alters all three.
    const QStringList hire_tail = {u"hire_notification_employer"_s, u"employee_questionnaire"_s,
                                   u"employee_document_checklist"_s};
    return {
        {u"employer_hire_notification_packet"_s, u"Уведомление работодателя о приеме"_s,
         u"Практический пакет для подачи уведомления МВД о заключении договора с иностранным гражданином."_s,
         {u"hire_notification_employer"_s, u"notification_appendix"_s}},
        {u"employer_termination_notification_packet"_s, u"Уведомление работодателя о прекращении"_s,
         u"Практический пакет для подачи уведомления МВД о прекращении договора с иностранным гражданином."_s,
         {u"termination_notification_employer"_s, u"notification_appendix"_s}},
        {u"hire_labor_packet"_s, u"Прием работника (трудовой договор)"_s,
         u"Пакет для оформления иностранного работника по трудовому договору."_s,
         QStringList{u"labor_contract_foreign_worker"_s} + hire_tail},
        {u"hire_gph_services_packet"_s, u"Прием работника (ГПХ услуги)"_s,
         u"Пакет для оформления иностранного гражданина по договору оказания услуг."_s,
         QStringList{u"gph_services_foreign_worker"_s} + hire_tail},
        {u"hire_gph_work_packet"_s, u"Прием работника (ГПХ подряд)"_s,
         u"Пакет для оформления иностранного гражданина по договору подряда."_s,
         QStringList{u"gph_work_foreign_worker"_s} + hire_tail},
        {u"termination_packet"_s, u"Прекращение договора"_s,
         u"Пакет для подготовки уведомления о прекращении договора с иностранным гражданином."_s,
         {u"termination_notification_employer"_s, u"contract_addendum"_s}},
        {u"patent_notification_packet"_s, u"Уведомление по патенту"_s,
         u"Практический пакет для уведомления об осуществлении трудовой деятельности по патенту."_s,
         {u"patent_activity_notification_worker"_s, u"patent_activity_notification_appendix"_s}},
        {u"postal_packet"_s, u"Почтовый пакет"_s, u"Вспомогательные документы для отправки почтового пакета."_s,
         {u"postal_inventory_f107"_s, u"postal_cover_sheet"_s, u"stitched_label"_s}},
    };
}

QMap<QString, PacketProfile> index_profiles(const QList<PacketProfile> &profiles) {
    QMap<QString, PacketProfile> out;
    // Codes must be unique: insert replaces an earlier entry, so with a duplicate the map would
    // give the last profile while the list kept both.
    for (const PacketProfile &p : profiles)
        out.insert(p.profile_code, p);
    return out;
}

} // namespace

const QList<PacketProfile> PACKET_PROFILES = build_profiles();
// Must stay below PACKET_PROFILES: within one source file globals are initialized in order of
// definition, and above it the index would be built from a list not yet constructed.
const QMap<QString, PacketProfile> PACKET_PROFILE_BY_CODE = index_profiles(PACKET_PROFILES);
