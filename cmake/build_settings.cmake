# Maker's details baked into the program. The defaults are harmless placeholders
# on a reserved domain; a release build passes the real values with -D.
set(KADRION_WEBSITE_URL "https://kadrion.example" CACHE STRING "Maker's web site: scheme and host, no trailing slash")
set(KADRION_SUPPORT_EMAIL "support@kadrion.example" CACHE STRING "Support mailbox")
set(KADRION_GENERAL_CONTACT_EMAIL "info@kadrion.example" CACHE STRING "General contact mailbox")
set(KADRION_OWNER_LEGAL_NAME "ИП Образцов Образец Образцович" CACHE STRING "Owner's legal name")
set(KADRION_OWNER_INN "000000000000" CACHE STRING "Owner's taxpayer number")
set(KADRION_OWNER_OGRNIP "000000000000000" CACHE STRING "Owner's state registration number")
set(KADRION_OWNER_REGION "Регион не указан" CACHE STRING "Owner's region")
# The tax service's sites the employer lookup uses. A test build may point them at a
# local peer (http://127.0.0.1:<port>/).
set(KADRION_FNS_EGRUL_SEARCH_URL "https://egrul.nalog.ru/" CACHE STRING
    "Legal-entity register search site: its root address, with a trailing slash")
set(KADRION_FNS_EMPLOYER_MANUAL_SEARCH_URL "https://pb.nalog.ru/search.html" CACHE STRING
    "Tax service page for a manual search of a business by INN")

string(REGEX REPLACE "/+$" "" KADRION_WEBSITE_URL_CLEAN "${KADRION_WEBSITE_URL}")
string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://" "" _kadrion_host "${KADRION_WEBSITE_URL_CLEAN}")
string(REGEX REPLACE "[/:].*$" "" KADRION_WEBSITE_DOMAIN "${_kadrion_host}")

string(REGEX REPLACE "/+$" "" KADRION_FNS_EGRUL_SEARCH_URL_CLEAN "${KADRION_FNS_EGRUL_SEARCH_URL}")
string(APPEND KADRION_FNS_EGRUL_SEARCH_URL_CLEAN "/")
