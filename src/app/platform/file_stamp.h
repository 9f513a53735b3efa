#pragma once

// What a file looks like from outside (size, times, identity), to notice that it changed
// without reading it again.
//
//   const std::optional<FileStamp> before = file_stamp(path);   // nullopt: no regular file there
//   ... later ...
//   if (file_stamp(path) == before && is_settled(*before, checked_at)) { unchanged since then }
//
// A file written again within one tick of the file system's clock, to the same size, can
// keep its stamp: FAT keeps times to 2 s, ext4 to a scheduler tick. A stamp is only trusted
// when the file's last change lay clearly before the moment it was taken (is_settled).

#include <QString>
#include <QtGlobal>

#include <optional>

struct FileStamp {
    qint64 size = 0;
    qint64 modified_ns = 0; // the last write, in nanoseconds on file_clock_now_ns()'s clock
    qint64 changed_ns = 0;  // the last change of the entry (POSIX ctime); the last write elsewhere
    quint64 device = 0;     // POSIX; 0 elsewhere
    quint64 inode = 0;      // POSIX; 0 elsewhere

    bool operator==(const FileStamp &) const = default;
};

// The stamp of the regular file at path (symbolic links followed); nullopt for anything else.
std::optional<FileStamp> file_stamp(const QString &path);

// The present moment on the clock the stamps' times are read on.
qint64 file_clock_now_ns();

// True when the file's last write and change lay at least the coarsest file time step (2 s)
// before taken_at_ns: a stamp taken then still tells every later change of the file.
bool is_settled(const FileStamp &stamp, qint64 taken_at_ns);
