/*
 * Reads and writes ZIP archives through libzip and turns failures into DataStorageError with a
 * Russian reason. The reader opens a file or a byte array and copies the archive's directory once
 * into m_entries; lookups, reads and extraction work from that list and hold the inflated data to
 * the sizes it declares. The writer opens its archive at the first added entry and only queues
 * sources: libzip reads them in commit, so files, buffers and source archives must last until
 * then. A libzip failure ends the writer for good, and a writer destroyed without commit discards
 * what was queued. Both sides share safe_relative_name as the rule for entry names.
 */
#include "platform/zip_archive.h"

#include "errors.h"
#include "platform/file_error_text.h"
#include "platform/path_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <zip.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Entries read into memory are for XML parts and manifests; anything larger is refused
// rather than risking an archive that inflates without end.
constexpr zip_uint64_t kMaxInMemorySize = 256ull * 1024 * 1024;

// Codes wrapped in #ifdef are tested only where the installed libzip header defines them. A code
// without its own case still reaches the user as a number through the default branch.
QString zip_code_text(int code) {
    switch (code) {
    case ZIP_ER_MULTIDISK: return QStringLiteral("Многотомные ZIP-архивы не поддерживаются.");
    case ZIP_ER_RENAME: return QStringLiteral("Не удалось переименовать временный файл архива.");
    case ZIP_ER_CLOSE: return QStringLiteral("Не удалось закрыть архив.");
    case ZIP_ER_SEEK: return QStringLiteral("Ошибка позиционирования в файле архива.");
    case ZIP_ER_READ: return QStringLiteral("Ошибка чтения файла.");
    case ZIP_ER_WRITE: return QStringLiteral("Ошибка записи файла.");
    case ZIP_ER_CRC: return QStringLiteral("Контрольная сумма не совпадает: архив повреждён.");
    case ZIP_ER_ZIPCLOSED: return QStringLiteral("Архив уже закрыт.");
    case ZIP_ER_NOENT: return QStringLiteral("Файл не найден.");
    case ZIP_ER_EXISTS: return QStringLiteral("Файл уже существует.");
    case ZIP_ER_OPEN: return QStringLiteral("Не удалось открыть файл.");
    case ZIP_ER_TMPOPEN: return QStringLiteral("Не удалось создать временный файл.");
    case ZIP_ER_ZLIB: return QStringLiteral("Сжатые данные повреждены.");
    case ZIP_ER_MEMORY: return QStringLiteral("Недостаточно памяти.");
    case ZIP_ER_CHANGED: return QStringLiteral("Элемент архива уже изменён.");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("Метод сжатия не поддерживается.");
    case ZIP_ER_EOF: return QStringLiteral("Архив обрывается раньше времени: он повреждён или записан не полностью.");
    case ZIP_ER_INVAL: return QStringLiteral("Недопустимый аргумент.");
    case ZIP_ER_NOZIP: return QStringLiteral("Файл не является ZIP-архивом.");
    case ZIP_ER_INTERNAL: return QStringLiteral("Внутренняя ошибка библиотеки ZIP.");
    case ZIP_ER_INCONS: return QStringLiteral("Архив повреждён: его оглавление противоречиво.");
    case ZIP_ER_REMOVE: return QStringLiteral("Не удалось удалить файл.");
    case ZIP_ER_DELETED: return QStringLiteral("Элемент архива удалён.");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("Метод шифрования не поддерживается.");
    case ZIP_ER_RDONLY: return QStringLiteral("Архив открыт только для чтения.");
    case ZIP_ER_NOPASSWD: return QStringLiteral("Архив защищён паролем.");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("Неверный пароль архива.");
    case ZIP_ER_OPNOTSUPP: return QStringLiteral("Операция не поддерживается.");
    case ZIP_ER_INUSE: return QStringLiteral("Архив ещё используется.");
    case ZIP_ER_TELL: return QStringLiteral("Ошибка определения позиции в файле архива.");
#ifdef ZIP_ER_COMPRESSED_DATA
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("Сжатые данные повреждены.");
#endif
#ifdef ZIP_ER_CANCELLED
    case ZIP_ER_CANCELLED: return QStringLiteral("Операция отменена.");
#endif
    default: return QStringLiteral("Ошибка ZIP-архива (код %1).").arg(code);
    }
}

// libzip's error in Russian, with the system's reason where the error carries one.
QString zip_error_text(const zip_error_t *error) {
    QString text = zip_code_text(zip_error_code_zip(error));
    // The system code means errno only for errors of type ZIP_ET_SYS. For zlib errors the same
    // field holds a zlib code, which the generic category would translate into an unrelated
    // reason.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        text += u' ' + file_error_reason(std::error_code(zip_error_code_system(error), std::generic_category()));
    return text;
}

// For the code of a failed zip_open; errno still holds the system's reason.
QString libzip_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = zip_error_text(&error);
    zip_error_fini(&error);
    return text;
}

// The handle keeps the error of its latest failed operation, so this has to be read before the
// archive is discarded. Calls such as fail(archive_error(m_zip)) meet that, because the argument
// is built before fail runs.
QString archive_error(zip_t *za) { return zip_error_text(zip_get_error(za)); }

// Errors met while inflating an entry belong to the entry handle, not to the archive, and are gone
// after zip_fclose; callers therefore take the text first and close second.
QString entry_error(zip_file_t *file) { return zip_error_text(zip_file_get_error(file)); }

// The Russian reason of the last failed write of a file device, read at once after it.
QString device_error(const QFileDevice &device) { return file_error_reason(last_system_error(), device.errorString()); }

// libzip takes UTF-8 file names on Windows and the local encoding elsewhere.
QByteArray native_name(const QString &path) {
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// weakly_canonical resolves symbolic links in the part of the path that exists and treats the rest
// lexically, so it also works for a target not yet created. If it fails, the path is only made
// absolute and cleaned, with links left unresolved.
QString normalized_absolute(const QString &path) {
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(fs_path(QFileInfo(path).absoluteFilePath()), ec);
    if (ec)
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return QDir::cleanPath(from_fs_path(p));
}

// The comparison uses the root with a slash at its end, otherwise "/outer/a" would count as lying
// in "/out". A root such as "/" already ends with one and must not get a second. The root itself
// counts as within. Both paths are resolved again at each call, so the answer follows the current
// state of the disk.
bool is_within(const QString &path, const QString &root) {
    const QString p = normalized_absolute(path);
    const QString r = normalized_absolute(root);
    const QString prefix = r.endsWith(u'/') ? r : r + u'/';
#ifdef Q_OS_WIN
    return p.compare(r, Qt::CaseInsensitive) == 0 || p.startsWith(prefix, Qt::CaseInsensitive);
#else
    return p == r || p.startsWith(prefix);
#endif
}

// The initialiser sets the first four bytes and the language zeroes the other 18. commit uses this
// block as the whole archive when no entry was added.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

} // namespace

// ---------------------------------------------------------------- reader

ZipReader::ZipReader(const QString &path) : m_name(path) {
    // Receives libzip's code when zip_open returns null; there is no handle then to ask for the
    // error.
    int code = 0;
    m_zip = zip_open(native_name(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip)
        throw DataStorageError(QStringLiteral("Не удалось открыть архив «%1».\n%2").arg(path, libzip_text(code)));
    load_entries();
}

// The buffer source is created with a free flag of 0, so libzip neither copies nor frees the
// bytes. They are therefore held in the reader's own m_bytes, and the source points into that, not
// into the caller's array.
ZipReader ZipReader::from_bytes(const QByteArray &bytes, const QString &display_name) {
    ZipReader reader;
    reader.m_bytes = bytes;
    reader.m_name = display_name;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(reader.m_bytes.constData(), zip_uint64_t(reader.m_bytes.size()), 0, &error);
    if (!source) {
        const QString text = zip_error_text(&error);
        zip_error_fini(&error);
        throw DataStorageError(QStringLiteral("Не удалось открыть архив «%1».\n%2").arg(display_name, text));
    }
    reader.m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!reader.m_zip) {
        const QString text = zip_error_text(&error);
        zip_error_fini(&error);
        // zip_open_from_source takes over the source only on success; after a failure it still
        // belongs to the caller and must be freed here.
        zip_source_free(source);
        throw DataStorageError(QStringLiteral("Не удалось открыть архив «%1».\n%2").arg(display_name, text));
    }
    zip_error_fini(&error);
    reader.load_entries();
    return reader;
}

// Moving a QByteArray hands over its heap block without relocating it, so a libzip source made by
// from_bytes still points at valid data in the new reader. The old reader's m_zip becomes null,
// which keeps its destructor from discarding the same handle.
ZipReader::ZipReader(ZipReader &&other) noexcept
    : m_zip(std::exchange(other.m_zip, nullptr)), m_bytes(std::move(other.m_bytes)), m_name(std::move(other.m_name)),
      m_entries(std::move(other.m_entries)) {}

ZipReader &ZipReader::operator=(ZipReader &&other) noexcept {
    if (this != &other) {
        // The old archive goes first because it may still read from the old m_bytes, which is
        // replaced just below.
        if (m_zip)
            zip_discard(m_zip);
        m_zip = std::exchange(other.m_zip, nullptr);
        m_bytes = std::move(other.m_bytes);
        m_name = std::move(other.m_name);
        m_entries = std::move(other.m_entries);
    }
    return *this;
}

ZipReader::~ZipReader() {
    if (m_zip)
        zip_discard(m_zip);
}

// Appends the archive's latest error, so it must follow the failed libzip call directly. Failures
// of an open entry handle don't go through here, since their reason is kept in that handle.
void ZipReader::fail(const QString &first_line) const {
    throw DataStorageError(first_line + u'\n' + archive_error(m_zip));
}

// Entries are appended in archive order with none left out, so an entry's position in m_entries
// equals its libzip index. read(index) relies on this when it uses one number for both.
void ZipReader::load_entries() {
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0)
        fail(QStringLiteral("Не удалось прочитать оглавление архива «%1».").arg(m_name));
    m_entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0)
            fail(QStringLiteral("Не удалось прочитать оглавление архива «%1».").arg(m_name));
        ZipEntry e;
        e.index = qsizetype(i);
        // libzip returns names as UTF-8 by default, converting older encodings. An entry without a
        // name gets an empty string, which safe_relative_name refuses, and one without a size
        // counts as 0 bytes, so any content in it is later reported as a mismatch.
        e.name = (st.valid & ZIP_STAT_NAME) ? QString::fromUtf8(st.name) : QString();
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0) {
            if (opsys == ZIP_OPSYS_UNIX) {
                // Archives made on Unix keep the file mode in the upper 16 bits. For example
                // 0xA1FF0000 gives 0xA1FF, which is octal 120777: its type bits are S_IFLNK, so
                // the entry is a link.
                const zip_uint32_t mode = attributes >> 16;
                e.is_symlink = (mode & S_IFMT) == S_IFLNK;
                e.is_directory = (mode & S_IFMT) == S_IFDIR;
            } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT) {
                e.is_directory = (attributes & 0x10) != 0;
            }
        }
        // A trailing slash marks a directory even where the attributes don't say so. Links are
        // left out so that an entry is never both, and extract_all still refuses them as links.
        if (e.name.endsWith(u'/') && !e.is_symlink)
            e.is_directory = true;
        m_entries.append(e);
    }
}

// Exact, case-sensitive search. If several entries share a name, the first in archive order is
// returned.
std::optional<qsizetype> ZipReader::find(const QString &name) const {
    for (const ZipEntry &e : m_entries)
        if (e.name == name)
            return e.index;
    return std::nullopt;
}

QByteArray ZipReader::read(const QString &name) const {
    const auto index = find(name);
    if (!index)
        throw DataStorageError(QStringLiteral("В архиве «%1» нет элемента «%2».").arg(m_name, name));
    return read(*index);
}

QByteArray ZipReader::read(qsizetype index) const {
    if (index < 0 || index >= m_entries.size())
        throw DataStorageError(QStringLiteral("В архиве «%1» нет элемента № %2.").arg(m_name).arg(index));
    const ZipEntry &e = m_entries[index];
    const QString first_line = QStringLiteral("Не удалось прочитать «%1» из архива «%2».").arg(e.name, m_name);
    // The cast also catches a size that became negative in qint64: as an unsigned number it is
    // huge and is refused before the resize below.
    if (zip_uint64_t(e.size) > kMaxInMemorySize)
        throw DataStorageError(first_line + u'\n' + QStringLiteral("Элемент слишком велик."));
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        fail(first_line);
    QByteArray data;
    data.resize(qsizetype(e.size));
    zip_int64_t total = 0;
    while (true) {
        char probe;
        // Once the declared bytes are in, one more byte is requested into probe, because only a
        // read that returns 0 proves the entry ends there. With a size of 5, the loop reads 5
        // bytes, then asks for 1: 0 ends the loop, 1 is a mismatch. Reading to the end also lets
        // libzip compare the checksum. An empty entry goes to probe at once.
        char *target = total < e.size ? data.data() + total : &probe;
        const zip_uint64_t want = total < e.size ? zip_uint64_t(e.size - total) : 1;
        const zip_int64_t got = zip_fread(file, target, want);
        if (got < 0) {
            const QString text = entry_error(file);
            zip_fclose(file);
            throw DataStorageError(first_line + u'\n' + text);
        }
        if (got == 0)
            break;
        if (total >= e.size) { // more data than the directory declares
            zip_fclose(file);
            throw DataStorageError(first_line + u'\n' + QStringLiteral("Размер элемента не совпадает с оглавлением."));
        }
        total += got;
    }
    zip_fclose(file);
    // Reached when the data ended early; without this check the tail of the resized array would be
    // returned uninitialised.
    if (total != e.size)
        throw DataStorageError(first_line + u'\n' + QStringLiteral("Размер элемента не совпадает с оглавлением."));
    return data;
}

// Gives the name as a clean relative path, or nullopt if it could lead elsewhere. "./a//b/"
// becomes "a/b", while "a/../b" is refused outright instead of being resolved. A name such as "./"
// gives an empty string, not nullopt: extract_all skips it and check_name rejects it, so callers
// must tell the two apart.
std::optional<QString> ZipReader::safe_relative_name(const QString &name) {
    if (name.isEmpty() || name.contains(QChar(0)))
        return std::nullopt;
    // Tested on every platform, so a name that starts with one Latin letter and a colon is refused
    // outside Windows too. "12:30.txt" passes there, as it starts with a digit.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return std::nullopt;
#ifdef Q_OS_WIN
    QString n = name;
    n.replace(u'\\', u'/');
#else
    // Elsewhere "\" and ":" are ordinary characters of a name ("Отчёт 12:30.txt").
    const QString &n = name;
#endif
    if (n.startsWith(u'/'))
        return std::nullopt;
    QStringList kept;
    for (const QString &part : n.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return std::nullopt;
        if (part == u".")
            continue;
#ifdef Q_OS_WIN
        if (part.contains(u':')) // an alternate data stream
            return std::nullopt;
#endif
        kept << part;
    }
    return kept.join(u'/');
}

// Works in two passes: the first checks every entry and totals the sizes, so a link or a bad name
// stops the extraction before any file is written; the second writes. If the second pass fails,
// the file in progress is removed, while the folder and the files finished earlier stay.
void ZipReader::extract_all(const QString &folder) const {
    if (!QDir().mkpath(folder))
        throw DataStorageError(QStringLiteral("Не удалось создать папку «%1».").arg(folder));
    const QString root = normalized_absolute(folder);
    const QString outside =
        QStringLiteral("Архив «%1» содержит элемент «%2», который указывает за пределы папки распаковки; "
                       "распаковка отменена.");

    struct Planned {
        // Points into m_entries, which this const method doesn't change, so the pointer holds for
        // the whole extraction.
        const ZipEntry *entry;
        QString target;
    };
    QList<Planned> plan;
    qint64 declared_total = 0;
    for (const ZipEntry &e : m_entries) {
        if (e.is_symlink)
            throw DataStorageError(QStringLiteral("Архив «%1» содержит символическую ссылку «%2»; распаковка отменена.")
                                       .arg(m_name, e.name));
        const auto relative = safe_relative_name(e.name);
        if (!relative || !is_within(root + u'/' + *relative, root))
            throw DataStorageError(outside.arg(m_name, e.name));
        // The entry names the extraction folder itself, which already exists.
        if (relative->isEmpty())
            continue;
        if (!e.is_directory)
            declared_total += e.size;
        plan.append({&e, root + u'/' + *relative});
    }

    // What the entries declare must fit on the volume before anything is written; an entry
    // that inflates beyond its declared size is stopped below.
    const QStorageInfo volume(root);
    // If the volume can't be queried, the check is skipped. In the message the need is rounded up
    // and the free space down, so a shortage never shows as two equal numbers: a need of 1.5 MB
    // reads as 2, free space of 1.4 MB as 1.
    if (volume.isValid() && declared_total > volume.bytesAvailable())
        throw DataStorageError(QStringLiteral("Недостаточно места на диске для распаковки архива «%1»: нужно %2 МБ, "
                                              "свободно %3 МБ.")
                                   .arg(m_name)
                                   .arg((declared_total + (1 << 20) - 1) >> 20)
                                   .arg(volume.bytesAvailable() >> 20));

    for (const Planned &p : plan) {
        const ZipEntry &e = *p.entry;
        // An archive may list a file without listing its folders, so the parent is created for
        // each file as needed.
        const QString parent = e.is_directory ? p.target : QFileInfo(p.target).path();
        if (!QDir().mkpath(parent))
            throw DataStorageError(QStringLiteral("Не удалось создать папку «%1».").arg(parent));
        // A link already standing in the folder could still lead elsewhere.
        if (!is_within(p.target, root))
            throw DataStorageError(outside.arg(m_name, e.name));
        if (e.is_directory)
            continue;

        const QString first_line = QStringLiteral("Не удалось распаковать «%1» из архива «%2».").arg(e.name, m_name);
        const QString size_mismatch = first_line + u'\n' + QStringLiteral("Размер элемента не совпадает с оглавлением.");
        QFile out(p.target);
        clear_system_error();
        // Unbuffered makes a full disk show up in the write call itself, where it is checked. With
        // QFile's buffer the failure could surface only at a later flush.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw DataStorageError(first_line + u'\n' + device_error(out));
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(e.index), 0);
        if (!file) {
            out.remove();
            fail(first_line);
        }
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        qint64 total = 0;
        while (true) {
            const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
            if (got < 0) {
                const QString text = entry_error(file);
                zip_fclose(file);
                out.remove();
                throw DataStorageError(first_line + u'\n' + text);
            }
            if (got == 0)
                break;
            // total never exceeds e.size here, so the subtraction gives the bytes still allowed.
            // With a size of 100000, the first block of 65536 leaves 34464, and a next block of
            // 40000 is refused before it is written.
            if (got > e.size - total) { // more than the directory declares: never written
                zip_fclose(file);
                out.remove();
                throw DataStorageError(size_mismatch);
            }
            clear_system_error();
            if (out.write(buffer.constData(), got) != got) {
                const QString text = device_error(out);
                zip_fclose(file);
                out.remove();
                throw DataStorageError(first_line + u'\n' + text);
            }
            total += got;
        }
        zip_fclose(file);
        if (total != e.size) {
            out.remove();
            throw DataStorageError(size_mismatch);
        }
        // After the last write, which would move the time again.
        if (e.modified.isValid())
            out.setFileTime(e.modified, QFileDevice::FileModificationTime);
        // setFileTime needs an open file, hence the close comes last.
        out.close();
    }
}

// ---------------------------------------------------------------- writer

ZipWriter::ZipWriter(const QString &path, Target target) : m_path(path), m_target(target) {}

// After a successful commit both pointers are null and nothing is left to release. Otherwise the
// queued entries are dropped unwritten. m_buffers is destroyed after this body, so the sources
// that point into it go first.
ZipWriter::~ZipWriter() {
    if (m_zip)
        zip_discard(m_zip);
    if (m_memory)
        zip_source_free(static_cast<zip_source_t *>(m_memory));
}

// Ends the writer: the archive is discarded, the buffers are freed after the sources that used
// them, and m_done makes later add and commit calls throw. Pointers are set to null so that the
// destructor doesn't release them again.
void ZipWriter::fail(const QString &detail) {
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    if (m_memory) {
        zip_source_free(static_cast<zip_source_t *>(m_memory));
        m_memory = nullptr;
    }
    m_done = true;
    m_buffers.clear();
    throw DataStorageError(QStringLiteral("Не удалось записать архив «%1».").arg(m_path) + u'\n' + detail);
}

// Opening waits for the first entry, so a null m_zip in commit means that nothing was added.
// Callers check the entry name before this call, so a bad name doesn't open anything.
void ZipWriter::ensure_open() {
    if (m_done)
        throw DataStorageError(QStringLiteral("Не удалось записать архив «%1».").arg(m_path) + u'\n' +
                               QStringLiteral("Архив уже закрыт."));
    if (m_zip)
        return;
    if (m_target == Target::Memory) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (buffer)
            m_zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
        if (!m_zip) {
            const QString text = zip_error_text(&error);
            zip_error_fini(&error);
            if (buffer)
                zip_source_free(buffer);
            fail(text);
        }
        zip_error_fini(&error);
        // The extra reference is held in m_memory and released by commit, fail or the destructor.
        zip_source_keep(buffer); // the archive's close would free it: its bytes are read after
        m_memory = buffer;
        return;
    }
    int code = 0;
    // ZIP_TRUNCATE ignores the content of an existing file, but that file is replaced only when
    // zip_close succeeds; discarding the archive leaves it as it was.
    m_zip = zip_open(native_name(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip)
        fail(libzip_text(code));
}

// Accepts only names that are already in clean form, apart from one slash at the end for a folder:
// "dir/" passes, while "a//b" and "./a" are refused. It throws directly instead of calling fail,
// so the writer stays usable after a bad name.
void ZipWriter::check_name(const QString &name) const {
    const auto safe = ZipReader::safe_relative_name(name);
    const QString bare = name.endsWith(u'/') ? name.chopped(1) : name;
    if (!safe || safe->isEmpty() || *safe != bare)
        throw DataStorageError(QStringLiteral("Не удалось записать архив «%1».").arg(m_path) + u'\n' +
                               QStringLiteral("Недопустимое имя элемента «%1».").arg(name));
}

// On success the archive owns the source; on failure it is freed here, so callers must not touch
// it again either way. No overwrite flag is given, so a name already in the archive is an error.
qint64 ZipWriter::add_source(const QString &entry_name, void *source) {
    auto *src = static_cast<zip_source_t *>(source);
    const zip_int64_t index = zip_file_add(m_zip, entry_name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        fail(archive_error(m_zip));
    }
    ++m_count;
    return index;
}

// The file's content is read in commit, not here, so it must stay in place and unchanged until
// then.
void ZipWriter::add_file(const QString &entry_name, const QString &source_path, const std::optional<QDateTime> &modified) {
    check_name(entry_name);
    ensure_open();
    zip_source_t *src = zip_source_file(m_zip, native_name(source_path).constData(), 0, -1);
    if (!src)
        fail(QStringLiteral("%1: %2").arg(source_path, archive_error(m_zip)));
    const qint64 index = add_source(entry_name, src);
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(m_compression_level)) != 0)
        fail(archive_error(m_zip));
    if (modified && modified->isValid() &&
        zip_file_set_mtime(m_zip, zip_uint64_t(index), time_t(modified->toSecsSinceEpoch()), 0) != 0)
        fail(archive_error(m_zip));
}

void ZipWriter::add_bytes(const QString &entry_name, const QByteArray &data, const QDateTime &modified) {
    check_name(entry_name);
    ensure_open();
    // libzip gets a bare pointer and reads it at close, so the writer keeps its own reference. The
    // array shares the caller's data without copying it; a later change on the caller's side
    // detaches and leaves these bytes alone.
    m_buffers.push_back(data);
    const QByteArray &kept = m_buffers.back();
    zip_source_t *src = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!src)
        fail(archive_error(m_zip));
    const qint64 index = add_source(entry_name, src);
    // Setting up a deflate stream costs zlib half a megabyte of tables, more than a part of
    // a few hundred bytes could save.
    const bool store = kept.size() < kStoredBelowBytes;
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 store ? 0 : zip_uint32_t(m_compression_level)) != 0)
        fail(archive_error(m_zip));
    if (modified.isValid() && zip_file_set_mtime(m_zip, zip_uint64_t(index), time_t(modified.toSecsSinceEpoch()), 0) != 0)
        fail(archive_error(m_zip));
}

// The source reader must stay alive until commit, because libzip fetches the entry from its
// archive only then. An empty entry_name keeps the original name. An index out of range ends this
// writer, unlike a refused name.
void ZipWriter::add_copy(const ZipReader &source, qsizetype index, const QString &entry_name) {
    if (index < 0 || index >= source.entries().size())
        fail(QStringLiteral("В исходном архиве нет элемента № %1.").arg(index));
    const QString name = entry_name.isEmpty() ? source.entries()[index].name : entry_name;
    check_name(name);
    ensure_open();
    // Whole entries are copied in their compressed form, so their content stays as it was.
    zip_source_t *src = zip_source_zip(m_zip, source.m_zip, zip_uint64_t(index), 0, 0, -1);
    if (!src)
        fail(archive_error(m_zip));
    const qint64 added = add_source(name, src);
    // The archive's default method would deflate a stored entry instead of copying it.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(source.m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
        st.comp_method == ZIP_CM_STORE && zip_set_file_compression(m_zip, zip_uint64_t(added), ZIP_CM_STORE, 0) != 0)
        fail(archive_error(m_zip));
}

// Can succeed only once. Success and any failure raised through fail both set m_done, after which
// another call throws.
void ZipWriter::commit() {
    if (m_done)
        throw DataStorageError(QStringLiteral("Не удалось записать архив «%1».").arg(m_path) + u'\n' +
                               QStringLiteral("Архив уже закрыт."));
    if (m_target == Target::Memory) {
        if (!m_zip) {
            m_bytes = QByteArray(kEmptyArchive, sizeof kEmptyArchive);
            m_done = true;
            return;
        }
        // A failed zip_close leaves the handle open, so its error can still be read and fail can
        // discard it.
        if (zip_close(m_zip) != 0)
            fail(archive_error(m_zip));
        // zip_close has freed the handle. It must be null before the steps below, since fail would
        // otherwise discard it a second time.
        m_zip = nullptr;
        m_buffers.clear();
        auto *buffer = static_cast<zip_source_t *>(m_memory);
        zip_stat_t st;
        zip_stat_init(&st);
        // The archive's bytes now live in the buffer source, kept by the extra reference from
        // ensure_open. Its size has to be known first to make room for a single read of the whole
        // content.
        if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) != 0)
            fail(zip_error_text(zip_source_error(buffer)));
        m_bytes.resize(qsizetype(st.size));
        const zip_int64_t read = zip_source_read(buffer, m_bytes.data(), st.size);
        zip_source_close(buffer);
        if (read != zip_int64_t(st.size)) {
            m_bytes.clear();
            fail(zip_error_text(zip_source_error(buffer)));
        }
        zip_source_free(buffer);
        m_memory = nullptr;
        m_done = true;
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("Папка «%1» не существует.").arg(folder));
    if (!m_zip) {
        // libzip removes an archive without entries instead of writing it.
        QSaveFile out(m_path);
        clear_system_error();
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failure in any
        // of the three steps leaves an existing archive untouched.
        if (!out.open(QIODevice::WriteOnly) || out.write(kEmptyArchive, sizeof kEmptyArchive) != qint64(sizeof kEmptyArchive) ||
            !out.commit())
            fail(device_error(out));
        m_done = true;
        return;
    }
    // The queued sources are read and compressed here, so a missing source file or a full disk may
    // be reported only now. The buffers can be released only after this call.
    if (zip_close(m_zip) != 0)
        fail(archive_error(m_zip));
    m_zip = nullptr;
    m_done = true;
    m_buffers.clear();
}
