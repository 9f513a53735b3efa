#pragma once

#include <QString>

// What a run killed in the middle of writing leaves behind, removed at start: the temporary
// documents of generation ("~kadrion-…" before their rename) in the export folder and its
// packet folders, and the work folders of the spreadsheet layer ("kadrion-office-…", holding
// a filled form) in the system's temporary folder. Only entries under exactly these names, and
// only those whose last change (for a folder: of anything in it) lies before this process
// started: the work of another running instance, or of this run, stays. Never throws.
void remove_work_leftovers();

