#pragma once

#include <QString>

// Makes the template storage of the current working data folder ready (folders, system
// templates, registry rows). Called at start-up and after a switch of the folder.
void prepare_template_folders(const QString &root);
