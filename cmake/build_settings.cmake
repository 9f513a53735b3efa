# Maker's details baked into the program. The defaults are harmless placeholders
# on a reserved domain; a release build passes the real values with -D.
set(KADRION_WEBSITE_URL "https://kadrion.example" CACHE STRING "Maker's web site: scheme and host, no trailing slash")
set(KADRION_SUPPORT_EMAIL "support@kadrion.example" CACHE STRING "Support mailbox")
set(KADRION_GENERAL_CONTACT_EMAIL "info@kadrion.example" CACHE STRING "General contact mailbox")
set(KADRION_OWNER_LEGAL_NAME "ИП Образцов Образец Образцович" CACHE STRING "Owner's legal name")
set(KADRION_OWNER_INN "000000000000" CACHE STRING "Owner's taxpayer number")
set(KADRION_OWNER_OGRNIP "000000000000000" CACHE STRING "Owner's state registration number")
set(KADRION_OWNER_REGION "Регион не указан" CACHE STRING "Owner's region")

string(REGEX REPLACE "/+$" "" KADRION_WEBSITE_URL_CLEAN "${KADRION_WEBSITE_URL}")
string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://" "" _kadrion_host "${KADRION_WEBSITE_URL_CLEAN}")
string(REGEX REPLACE "[/:].*$" "" KADRION_WEBSITE_DOMAIN "${_kadrion_host}")
