#pragma once

// ZIP archives on libzip.
//
// Reading:
//   ZipReader zip(path);                       // or ZipReader::from_bytes(bytes)
//   for (const ZipEntry &e : zip.entries()) ... e.name, e.size, e.modified, e.is_directory, e.is_symlink
//   QByteArray data = zip.read(QStringLiteral("backup_manifest.json"));
//   zip.extract_all(folder);                   // refuses the whole archive if any entry would leave it
//
// Writing (nothing appears at the path before commit(); a failed commit leaves nothing there):
//   ZipWriter out(path);
//   out.add_file(QStringLiteral("data/stavlen.db"), snapshot_path);   // read at commit(): keep it until then
//   out.add_bytes(QStringLiteral("backup_manifest.json"), json, modified);
//   out.commit();
//
//   ZipWriter in_memory(name, ZipWriter::Target::Memory);   // name only for messages
//   ... add entries ...
//   in_memory.commit();
//   QByteArray archive = in_memory.bytes();
//
// Entries are listed and written in order. Failures throw DataStorageError: a first line
// naming the archive, the reason on the second, both in Russian.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

struct zip;

struct ZipEntry {
    qsizetype index = 0; // position in the archive
    QString name;        // as stored, "/" separated; UTF-8 or guessed from CP437
    qint64 size = 0;     // uncompressed
    QDateTime modified;  // local time, two-second precision
    bool is_directory = false;
    bool is_symlink = false;
};

class ZipReader {
public:
    explicit ZipReader(const QString &path);
    static ZipReader from_bytes(const QByteArray &bytes, const QString &display_name = {});
    ZipReader(ZipReader &&other) noexcept;
    ZipReader &operator=(ZipReader &&other) noexcept;
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;
    ~ZipReader();

    const QList<ZipEntry> &entries() const { return m_entries; }
    // Exact name match; nullopt when absent.
    std::optional<qsizetype> find(const QString &name) const;
    bool contains(const QString &name) const { return find(name).has_value(); }

    // The uncompressed content. Throws when absent, damaged or unreasonably large for memory.
    QByteArray read(qsizetype index) const;
    QByteArray read(const QString &name) const;

    // Writes every file entry below `folder` (created when missing), creating folders for
    // directory entries and parents, and keeping the entries' modification times. Before
    // anything is written, the whole archive is refused when any entry is a symbolic link or
    // would land outside the folder (absolute names, drive letters, "..", a link on the way),
    // or when the sizes the entries declare exceed the free space of the folder's volume.
    // An entry that inflates beyond its declared size is stopped before the excess is written.
    void extract_all(const QString &folder) const;

    // The name as a safe relative path below an extraction folder, or nullopt. On Windows
    // "\" separates and ":" is refused inside a name; elsewhere both are ordinary characters.
    static std::optional<QString> safe_relative_name(const QString &name);

private:
    ZipReader() = default;
    void open_from_source(void *source, const QString &display_name);
    void load_entries();
    [[noreturn]] void fail(const QString &first_line) const;

    friend class ZipWriter;
    zip *m_zip = nullptr;
    QByteArray m_bytes; // backing store of from_bytes
    QString m_name;     // for messages
    QList<ZipEntry> m_entries;
};

class ZipWriter {
public:
    enum class Target { File, Memory };

    // With Target::Memory nothing is written anywhere; path only names the archive in messages.
    explicit ZipWriter(const QString &path, Target target = Target::File);
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;
    ~ZipWriter(); // discards an archive that was not committed

    // Entry names are relative, "/" separated, without "." or ".." components; stored as UTF-8.
    // The file is read at commit(): it must stay in place and unchanged until then.
    // Without `modified` the entry takes the file's own modification time.
    void add_file(const QString &entry_name, const QString &source_path,
                  const std::optional<QDateTime> &modified = std::nullopt);
    // Data under kStoredBelowBytes is stored as it is, larger data deflated.
    void add_bytes(const QString &entry_name, const QByteArray &data, const QDateTime &modified);
    static constexpr qsizetype kStoredBelowBytes = 1024;
    // The entry of an open reader, copied without recompression (content, time). `source`
    // must stay open until commit() returns.
    void add_copy(const ZipReader &source, qsizetype index, const QString &entry_name = {});

    qsizetype entry_count() const { return m_count; }
    // zlib's level (1 fastest .. 9 smallest) for the entries added after the call; 0, the
    // default, is zlib's own default.
    void set_compression_level(int level) { m_compression_level = level; }

    // Writes a temporary file beside the target and renames it over the target; in memory,
    // finishes the archive that bytes() then gives.
    void commit();
    QByteArray bytes() const { return m_bytes; }

private:
    void ensure_open();
    void check_name(const QString &name) const;
    qint64 add_source(const QString &entry_name, void *source);
    [[noreturn]] void fail(const QString &detail);

    QString m_path;
    Target m_target;
    zip *m_zip = nullptr;
    void *m_memory = nullptr; // the buffer source an in-memory archive is written to
    QByteArray m_bytes;
    std::deque<QByteArray> m_buffers; // kept alive until commit
    qsizetype m_count = 0;
    int m_compression_level = 0;
    bool m_done = false;
};
