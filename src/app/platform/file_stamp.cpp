/*
 * Records a regular file's size, times and, outside Windows, its device and inode, so that two
 * snapshots can be compared instead of the contents. Each platform branch pairs file_stamp with a
 * file_clock_now_ns on the same clock. That pairing matters because is_settled compares a stamp's
 * times with a moment from that clock, and different epochs would make the comparison meaningless.
 */
#include "platform/file_stamp.h"

#include "platform/path_utils.h"

#include <QFile>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_WIN
#include <filesystem>
#include <system_error>
#else
#include <sys/stat.h>
#endif

namespace {

constexpr qint64 kCoarsestFileTimeStepNs = 2'000'000'000;

} // namespace

#ifdef Q_OS_WIN

std::optional<FileStamp> file_stamp(const QString &path) {
    std::error_code ec;
    const std::filesystem::path p = fs_path(path);
    // Each query reports through ec instead of throwing, so a file that vanishes between two of
    // them gives nullopt.
    if (!std::filesystem::is_regular_file(p, ec) || ec)
        return std::nullopt;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return std::nullopt;
    const auto modified = std::filesystem::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    FileStamp stamp;
    stamp.size = qint64(size);
    stamp.modified_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    // Repeating the write time keeps the maximum in is_settled meaningful; device and inode stay
    // 0.
    stamp.changed_ns = stamp.modified_ns;
    return stamp;
}

qint64 file_clock_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::filesystem::file_time_type::clock::now().time_since_epoch())
        .count();
}

#else

std::optional<FileStamp> file_stamp(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    // The seconds are widened before multiplying: 5 s and 20 ns give 5'000'000'020.
    stamp.modified_ns = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changed_ns = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    return stamp;
}

qint64 file_clock_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

#endif

// The later of the two times decides. With a write at 10 s and an entry change at 11 s, a stamp
// taken at 13 s is settled (11 <= 11), one taken at 12.9 s is not.
bool is_settled(const FileStamp &stamp, qint64 taken_at_ns) {
    return std::max(stamp.modified_ns, stamp.changed_ns) <= taken_at_ns - kCoarsestFileTimeStepNs;
}
