#pragma once

#include <QString>

// Makes the template storage of a working data folder ready after a switch to it.
// For now it creates templates/system and templates/custom.
void prepare_template_folders(const QString &root);
