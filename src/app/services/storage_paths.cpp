/*
 * Works out where the working data folder, the shipped files and the storage state file lie, and
 * keeps the chosen working folder in that state file. The working folder is taken from
 * STAVLEN_HOME, else from the stored choice, else from the local product folder, and the data path
 * getters append fixed subpaths to it. The state file is located from the local application data
 * folder alone, so it can be read before the working folder is known. The state is changed by
 * loading it, editing the map and saving the whole map again.
 */
#include "services/storage_paths.h"

#include "errors.h"
#include "platform/file_error_text.h"
#include "platform/ordered_json.h"
#include "platform/path_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

const QString kStavlenHome = QStringLiteral("STAVLEN_HOME");
const QString kStavlenDbPath = QStringLiteral("STAVLEN_DB_PATH");
const QString kStavlenBundleRoot = QStringLiteral("STAVLEN_BUNDLE_ROOT");
const QString kLocalAppData = QStringLiteral("LOCALAPPDATA");
const QString kSchemaVersion = QStringLiteral("schema_version");
const QString kWorkingDataRoot = QStringLiteral("working_data_root");

// Trimmed value of an environment variable; blank counts as absent.
std::optional<QString> env_value(const QString &name) {
    const QString value = qEnvironmentVariable(name.toLatin1().constData()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

QString source_tree_root() { return canonical_path(QStringLiteral(KADRION_SOURCE_ROOT)); }

// The file the install rules put beside the installed executable. A build folder has none,
// wherever it lies, so a program started from one reads its shipped files from the source tree.
const QString kProgramFolderMarker = QStringLiteral(KADRION_PROGRAM_FOLDER_MARKER);

// Before an application object exists Qt cannot give its folder, so the /proc/self/exe link is
// read instead; where that fails, as on a system without /proc, the current folder is the last
// resort.
QString executable_dir() {
    if (QCoreApplication::instance())
        return canonical_path(QCoreApplication::applicationDirPath());
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return canonical_path(from_fs_path(exe.parent_path()));
    return canonical_path(QDir::currentPath());
}

// QSaveFile writes to a temporary file and puts it in place of the target only in commit, so a
// failed write leaves the previous file as it was. Each failure throws a DataStorageError with the
// path and the reason.
void write_file_atomically(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    const auto failed = [&](const QString &reason) {
        return DataStorageError(QStringLiteral("Не удалось записать файл %1:\n%2").arg(native(path), reason));
    };
    // Cleared first, so that a code left by an earlier operation is not given as the reason for
    // this failure.
    clear_system_error();
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file_error_reason(last_system_error(), file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString error = file_error_reason(last_system_error(), file.errorString());
        file.cancelWriting();
        throw failed(error);
    }
    if (!file.commit())
        throw failed(file_error_reason(last_system_error(), file.errorString()));
}

// The state as read, with member order; an empty object when there is nothing usable.
OrderedJson read_state_document() {
    QFile file(get_storage_state_path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return OrderedJson::object();
    const auto parsed = parse_json(file.readAll());
    if (!parsed || !parsed->is_object())
        return OrderedJson::object();
    return *parsed;
}

} // namespace

// With home /home/u, "~/x" gives /home/u/x: mid(1) drops only the tilde and keeps the separator.
// "~name/x" comes back unchanged.
QString expand_home(const QString &path) {
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")) || path.startsWith(QStringLiteral("~\\")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString canonical_path(const QString &path) {
    const QString absolute = QFileInfo(expand_home(path)).absoluteFilePath();
#ifndef Q_OS_WIN
    // A path that exists resolves in one call; the part of a path not made yet needs the
    // walk below.
    if (char *resolved = ::realpath(absolute.toUtf8().constData(), nullptr)) {
        const QString result = QDir::cleanPath(QString::fromUtf8(resolved));
        std::free(resolved);
        return result;
    }
#endif
    std::error_code ec;
    // Resolves links in the part that exists and appends the rest normalised; on an error the
    // absolute path is only cleaned lexically.
    const auto resolved = std::filesystem::weakly_canonical(fs_path(absolute), ec);
    QString result = ec ? QDir::cleanPath(absolute) : QDir::cleanPath(from_fs_path(resolved));
    return result;
}

bool same_path(const QString &a, const QString &b) {
    const QString ca = canonical_path(a);
    const QString cb = canonical_path(b);
#ifdef Q_OS_WIN
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
#else
    return ca == cb;
#endif
}

// Both sides are made canonical first, so links and ".." are resolved before the comparison; a
// folder counts as within itself.
bool is_path_within(const QString &path, const QString &parent) {
    const QString p = canonical_path(path);
    const QString root = canonical_path(parent);
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (p.compare(root, cs) == 0)
        return true;
    // The closing slash keeps /data/work2 from passing as inside /data/work. A root of "/" already
    // ends in one, and a second would match no path.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return p.startsWith(prefix, cs);
}

QString ensure_directory(const QString &path) {
    if (QFileInfo(path).isDir())
        return path;
    if (!QDir().mkpath(path))
        throw DataStorageError(QStringLiteral("Не удалось создать каталог: %1").arg(native(path)));
    return path;
}

bool is_frozen_runtime() { return QFileInfo(join(executable_dir(), kProgramFolderMarker)).isFile(); }

QString get_local_app_data_root() {
    if (const auto value = env_value(kLocalAppData))
        return canonical_path(*value);
    return canonical_path(join(QDir::homePath(), QStringLiteral("AppData/Local")));
}

QString get_local_product_root() {
    return ensure_directory(join(get_local_app_data_root(), QStringLiteral("Ortavin/Kadrion")));
}

QString get_local_config_root() { return ensure_directory(join(get_local_product_root(), QStringLiteral("config"))); }

QString get_storage_state_path() { return join(get_local_config_root(), QStringLiteral("storage_state.json")); }

QVariantMap load_storage_state() {
    QVariantMap state = read_state_document().to_variant().toMap();
    if (!state.contains(kSchemaVersion))
        state.insert(kSchemaVersion, 1);
    return state;
}

void save_storage_state(const QVariantMap &state) {
    QVariantMap copy = state;
    copy.insert(kSchemaVersion, 1);

    // Keys already in the file keep their place (and, when unchanged, their exact form);
    // new keys follow in the program's order.
    const OrderedJson previous = read_state_document();
    OrderedJson out = OrderedJson::object();
    // A key missing from the given state is left out here, which is how a removed folder choice
    // disappears from the file.
    for (const auto &[key, value] : previous.members()) {
        if (!copy.contains(key))
            continue;
        const OrderedJson wanted = OrderedJson::from_variant(copy.value(key));
        // Compared as variants: an equal value keeps the form it had in the file, a changed one is
        // written anew.
        out.set(key, wanted.to_variant() == value.to_variant() ? value : wanted);
    }
    // Schema version and folder choice come first among the new keys, the others follow in the
    // map's sorted order. With b and schema_version in the file and a state that adds a and
    // working_data_root, the file ends up as b, schema_version, working_data_root, a.
    QStringList order{kSchemaVersion, kWorkingDataRoot};
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        if (!order.contains(it.key()))
            order.append(it.key());
    for (const QString &key : order)
        if (copy.contains(key) && !out.contains(key))
            out.set(key, OrderedJson::from_variant(copy.value(key)));

    write_file_atomically(get_storage_state_path(), write_json(out, JsonLayout::Indented) + '\n');
}

// A missing, null or blank entry means that no folder was chosen.
OptionalPath get_selected_working_data_root() {
    const QVariantMap state = load_storage_state();
    const QVariant value = state.value(kWorkingDataRoot);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return canonical_path(text);
}

// Other keys of the state survive, since the whole map is loaded, changed at this one key and
// saved; no path means the key is removed.
void set_selected_working_data_root(const OptionalPath &path) {
    QVariantMap state = load_storage_state();
    if (path)
        state.insert(kWorkingDataRoot, native(canonical_path(*path)));
    else
        state.remove(kWorkingDataRoot);
    save_storage_state(state);
}

QString get_default_working_data_root() { return get_local_product_root(); }

// Whichever folder wins is created if it is missing, so a call can throw DataStorageError.
QString get_app_root() {
    if (const auto home = env_value(kStavlenHome))
        return ensure_directory(canonical_path(*home));
    if (const auto selected = get_selected_working_data_root())
        return ensure_directory(*selected);
    return get_default_working_data_root();
}

// A root given by the caller is made canonical but not created; without one, get_app_root decides
// and creates.
QString resolve_working_data_root(const OptionalPath &root) {
    if (root)
        return canonical_path(*root);
    return get_app_root();
}

QString get_bundle_root() {
    if (const auto bundle = env_value(kStavlenBundleRoot))
        return canonical_path(*bundle);
    if (is_frozen_runtime())
        return executable_dir(); // the shipped files are installed beside the executable
    // A development run reads the shipped files from the source tree.
    return join(source_tree_root(), QStringLiteral("resources"));
}

QString get_install_root() { return is_frozen_runtime() ? executable_dir() : get_bundle_root(); }

QString get_bundle_path(const QString &path) {
    if (QDir::isAbsolutePath(path))
        return path;
    return join(get_bundle_root(), path);
}

QString get_database_path(const OptionalPath &root) {
    return join(resolve_working_data_root(root), QStringLiteral("data/stavlen.db"));
}

QString get_attachments_root(const OptionalPath &root) {
    return join(resolve_working_data_root(root), QStringLiteral("attachments"));
}

QString get_default_backup_root(const OptionalPath &root) {
    return join(resolve_working_data_root(root), QStringLiteral("data/backups"));
}

QString get_templates_root(const OptionalPath &root) {
    return join(resolve_working_data_root(root), QStringLiteral("templates"));
}

QString get_system_templates_root(const OptionalPath &root) {
    return join(get_templates_root(root), QStringLiteral("system"));
}

QString get_custom_templates_root(const OptionalPath &root) {
    return join(get_templates_root(root), QStringLiteral("custom"));
}

QString get_exports_root(const OptionalPath &root) {
    return join(resolve_working_data_root(root), QStringLiteral("exports"));
}

QVariantMap get_managed_storage_roots(const OptionalPath &root) {
    // Resolved once and passed on, so that the entries agree even if the environment or the state
    // changes meanwhile.
    const QString base = resolve_working_data_root(root);
    return {
        {QStringLiteral("root"), base},
        {QStringLiteral("database"), get_database_path(base)},
        {QStringLiteral("attachments"), get_attachments_root(base)},
        {QStringLiteral("backups"), get_default_backup_root(base)},
        {QStringLiteral("templates"), get_templates_root(base)},
        {QStringLiteral("exports"), get_exports_root(base)},
    };
}

bool has_storage_environment_override() { return env_value(kStavlenHome).has_value(); }

// get_database_path does not look at this variable, so a caller that wants the override to count
// must ask here first.
OptionalPath get_database_environment_override() {
    if (const auto value = env_value(kStavlenDbPath))
        return canonical_path(*value);
    return std::nullopt;
}

// The order of checks mirrors get_app_root and must change with it, or the label would name the
// wrong source.
QString get_storage_source_label() {
    if (has_storage_environment_override())
        return QStringLiteral("Переменная среды STAVLEN_HOME");
    if (get_selected_working_data_root())
        return QStringLiteral("Настройка рабочего каталога");
    return QStringLiteral("Безопасный каталог по умолчанию");
}

// When both variables are set only the folder notice is given; the text is empty when neither is.
QString get_storage_environment_notice() {
    if (has_storage_environment_override())
        return QStringLiteral("Рабочий каталог задан через переменную среды STAVLEN_HOME.");
    if (get_database_environment_override())
        return QStringLiteral("Активная база данных задана через переменную среды STAVLEN_DB_PATH.");
    return QString();
}
