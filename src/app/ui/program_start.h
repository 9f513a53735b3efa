#pragma once

class QApplication;

// Before the application object is made: the attributes it must be created with.
void prepare_application_attributes();

// The program's whole run on an application object made after prepare_application_attributes:
// names and translations, the working data folder, the database, the template folders, the
// backups that are due, the main window, what's new and the update check, then the event
// loop. Returns the process's exit code.
int run_program(QApplication &app);
