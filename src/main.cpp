/*
 * Starts the program, preparing attributes first because Qt needs some of them before QApplication
 * exists.
 */
#include "ui/program_start.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    prepare_application_attributes();
    QApplication app(argc, argv);
    return run_program(app);
}
