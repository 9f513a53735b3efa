#include "platform/libreoffice_spreadsheet_automation.h"

#include "errors.h"
#include "platform/xlsx_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct RunResult {
    bool timed_out = false;
    int exit_code = 0;
    QString output; // stdout and stderr together
};

QString seconds_text(int ms) { return QString::number((ms + 999) / 1000); }

#ifdef Q_OS_LINUX
// A run's processes end with this process, however it ends (kill -9 included). A death
// signal asked for by soffice alone would not do: the soffice script execs oosplash, which
// starts soffice.bin as a child of its own, and that child would live on. So the child,
// once it leads a process group of its own, forks a guard into that group before it execs.
// The guard waits on a pipe whose write end only this process holds, and ends the whole
// group when the pipe closes: when this process ends, or when the run is over, so that a
// finished run leaves nothing behind either. The pipe closes with the process, not with the
// thread that started the run, as a death signal would.
class ProcessTie {
public:
    ProcessTie() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_read = above_standard_streams(fds[0]);
        m_write = above_standard_streams(fds[1]);
    }
    ~ProcessTie() {
        for (const int fd : {m_read, m_write})
            if (fd >= 0)
                ::close(fd);
    }
    ProcessTie(const ProcessTie &) = delete;
    ProcessTie &operator=(const ProcessTie &) = delete;

    void prepare(QProcess &process) const {
        process.setChildProcessModifier([read_fd = m_read] {
            ::setsid();
            if (read_fd >= 0)
                start_guard(read_fd);
        });
    }
    void started(QProcess &) const {}

private:
    // The child's standard streams are set on 0, 1 and 2 before the modifier runs: a pipe end
    // there would be overwritten.
    static int above_standard_streams(int fd) {
        if (fd > 2)
            return fd;
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        return moved;
    }

    // Runs in the child between fork and exec: async-signal-safe calls only.
    static void start_guard(int read_fd) {
        const pid_t leader = ::getpid();
        if (::fork() != 0)
            return; // the child goes on to exec the office program
        // Nothing of ours stays open in the guard: no other pipe end, file or socket.
        if (::close_range(0, unsigned(read_fd) - 1, 0) != 0 || ::close_range(unsigned(read_fd) + 1, ~0U, 0) != 0) {
            rlimit limit{};
            const bool known = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536;
            const int top = known ? int(limit.rlim_cur) : 65536;
            for (int fd = 0; fd < top; ++fd)
                if (fd != read_fd)
                    ::close(fd);
        }
        char byte;
        while (::read(read_fd, &byte, 1) < 0 && errno == EINTR) {
        }
        ::kill(-leader, SIGKILL);
        ::_exit(0);
    }

    int m_read = -1;
    int m_write = -1;
};
#elif defined(Q_OS_WIN)
// A run's processes end with this process, however it ends: a job object that kills what is
// in it when its last handle closes, and the handle is ours only. What soffice starts after
// the assignment belongs to the job as well.
class ProcessTie {
public:
    ProcessTie() {
        m_job = ::CreateJobObjectW(nullptr, nullptr);
        if (!m_job)
            return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
            ::CloseHandle(m_job);
            m_job = nullptr;
        }
    }
    ~ProcessTie() {
        if (m_job)
            ::CloseHandle(m_job); // ends whatever of the run still runs
    }
    ProcessTie(const ProcessTie &) = delete;
    ProcessTie &operator=(const ProcessTie &) = delete;

    void prepare(QProcess &) const {}
    void started(QProcess &process) const {
        if (!m_job)
            return;
        const HANDLE child = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
        if (child) {
            ::AssignProcessToJobObject(m_job, child);
            ::CloseHandle(child);
        }
    }

private:
    HANDLE m_job = nullptr;
};
#else
class ProcessTie {
public:
    void prepare(QProcess &process) const {
#ifdef Q_OS_UNIX
        process.setChildProcessModifier([] { ::setsid(); });
#endif
    }
    void started(QProcess &) const {}
};
#endif

// The program with its own process group, so that a time-out ends soffice.bin too, which the
// soffice script starts as a child of its own; and tied to this process, so that the run ends
// when this process is killed.
RunResult run_program(const QString &program, const QStringList &arguments, int timeout_ms) {
    const ProcessTie tie;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    tie.prepare(process);
    process.start();
    if (!process.waitForStarted(10'000))
        throw DataStorageError(u"Не удалось запустить LibreOffice («"_s + QDir::toNativeSeparators(program) +
                               u"»): "_s + process.errorString());
    tie.started(process);
    RunResult result;
    if (!process.waitForFinished(timeout_ms)) {
#ifdef Q_OS_UNIX
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
        process.kill();
        process.waitForFinished(5'000);
        result.timed_out = true;
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QByteArray signature_of(SpreadsheetSaveFormat format) {
    return format == SpreadsheetSaveFormat::Xls ? QByteArray::fromHex("D0CF11E0A1B11AE1") : QByteArrayLiteral("PK\x03\x04");
}

bool starts_with(const QString &path, const QByteArray &signature) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() > signature.size() && f.read(signature.size()) == signature;
}

QString last_lines(const QString &output) {
    QStringList lines;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
        if (!line.contains(u"javaldx"_s)) // a harmless warning of every run
            lines << line.trimmed();
    while (lines.size() > 3)
        lines.removeFirst();
    return lines.join(u'\n');
}

void make_folder(const QString &path) {
    if (!QDir().mkpath(path))
        throw DataStorageError(u"Не удалось создать временную папку «"_s + QDir::toNativeSeparators(path) + u"»."_s);
}

// "LibreOffice 7.4" from the ProductKey of bootstraprc (bootstrap.ini on Windows) in the folder of
// the program's real file; "" when there is none.
QString installed_version(const QString &soffice) {
    const QString folder = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
    for (const QString &name : {u"bootstraprc"_s, u"bootstrap.ini"_s, u"../Resources/bootstraprc"_s}) {
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            if (text.startsWith(u"ProductKey="_s)) {
                const QString key = text.mid(11).trimmed();
                if (key.startsWith(u"LibreOffice"_s))
                    return key;
            }
        }
    }
    return {};
}

} // namespace

LibreOfficeSpreadsheetAutomation::LibreOfficeSpreadsheetAutomation(QString program, int timeout_ms)
    : m_program(std::move(program)), m_timeout_ms(timeout_ms) {}

QString LibreOfficeSpreadsheetAutomation::find_program() {
    for (const QString &name : {u"soffice"_s, u"libreoffice"_s}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
#ifdef Q_OS_WIN
    const QStringList folders = {qEnvironmentVariable("ProgramFiles") + u"/LibreOffice/program"_s,
                                 qEnvironmentVariable("ProgramFiles(x86)") + u"/LibreOffice/program"_s};
#else
    const QStringList folders = {u"/usr/lib/libreoffice/program"_s, u"/opt/libreoffice/program"_s,
                                 u"/Applications/LibreOffice.app/Contents/MacOS"_s};
#endif
    return QStandardPaths::findExecutable(u"soffice"_s, folders);
}

QString LibreOfficeSpreadsheetAutomation::program() const {
    return m_program.isEmpty() ? find_program() : m_program;
}

SpreadsheetProbe LibreOfficeSpreadsheetAutomation::probe() {
    SpreadsheetProbe probe;
    const QString soffice = program();
    if (soffice.isEmpty() || !QFileInfo(soffice).isExecutable()) {
        probe.details = u"Программа LibreOffice (soffice) не найдена."_s;
        probe.failure = SpreadsheetProbeFailure::Missing;
        return probe;
    }
    // The installation names its product and version beside the program: reading it costs
    // nothing, while starting soffice takes a quarter of a second at every start of the program.
    if (const QString installed = installed_version(soffice); !installed.isEmpty()) {
        probe.available = true;
        probe.version = installed;
        return probe;
    }
    try {
        const RunResult run = run_program(soffice, {u"--headless"_s, u"--version"_s}, std::min(m_timeout_ms, PROBE_TIMEOUT_MS));
        if (run.timed_out) {
            probe.details = u"LibreOffice не сообщил свою версию за "_s + seconds_text(std::min(m_timeout_ms, PROBE_TIMEOUT_MS)) +
                            u" с и был остановлен."_s;
            probe.failure = SpreadsheetProbeFailure::TimedOut;
            return probe;
        }
        const QString first = run.output.section(u'\n', 0, 0).trimmed();
        if (run.exit_code != 0 || !first.startsWith(u"LibreOffice"_s)) {
            probe.details = u"LibreOffice не сообщил свою версию."_s;
            if (const QString said = last_lines(run.output); !said.isEmpty())
                probe.details += u'\n' + said;
            probe.failure = SpreadsheetProbeFailure::Failed;
            return probe;
        }
        // "LibreOffice 7.4.7.2 40(Build:2)": the product and its version.
        probe.available = true;
        probe.version = first.section(u' ', 0, 1);
    } catch (const UserError &e) {
        probe.details = e.message();
        probe.failure = SpreadsheetProbeFailure::Failed;
    }
    return probe;
}

QString LibreOfficeSpreadsheetAutomation::convert(const QString &input, const QString &filter, const QString &output_dir,
                                                  const QString &profile_dir) const {
    const QString soffice = program();
    if (soffice.isEmpty())
        throw DataStorageError(u"Программа LibreOffice (soffice) не найдена."_s);
    const QStringList arguments = {
        u"--headless"_s,
        u"--invisible"_s,
        u"--norestore"_s,
        u"--nolockcheck"_s,
        u"--nodefault"_s,
        u"--nologo"_s,
        u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile_dir).toString(QUrl::FullyEncoded),
        u"--convert-to"_s,
        filter,
        u"--outdir"_s,
        QDir::toNativeSeparators(output_dir),
        QDir::toNativeSeparators(input),
    };
    const RunResult run = run_program(soffice, arguments, m_timeout_ms);
    const QString file_name = QFileInfo(input).fileName();
    if (run.timed_out)
        throw DataStorageError(u"LibreOffice не закончил преобразование файла «"_s + file_name + u"» за "_s +
                               seconds_text(m_timeout_ms) + u" с и был остановлен."_s);
    const QString extension = filter.section(u':', 0, 0);
    const QString output = output_dir + u'/' + QFileInfo(input).completeBaseName() + u'.' + extension;
    // LibreOffice ends with code 0 also when it could not load or store the file: only the
    // output file tells.
    const QByteArray signature = extension == u"xls"_s ? signature_of(SpreadsheetSaveFormat::Xls)
                                                       : signature_of(SpreadsheetSaveFormat::Xlsx);
    if (run.exit_code != 0 || !QFileInfo(output).isFile() || !starts_with(output, extension == u"pdf"_s ? "%PDF" : signature)) {
        QString text = u"LibreOffice не смог преобразовать файл «"_s + file_name + u"»."_s;
        if (const QString said = last_lines(run.output); !said.isEmpty())
            text += u'\n' + said;
        throw DataStorageError(text);
    }
    return output;
}

void LibreOfficeSpreadsheetAutomation::fill_and_save(const QString &source_path, const QString &target_path,
                                                     SpreadsheetSaveFormat format, const SpreadsheetCells &cells) {
    QTemporaryDir work(QDir::tempPath() + u'/' + WORK_FOLDER_PREFIX + u"XXXXXX"_s);
    if (!work.isValid())
        throw DataStorageError(u"Не удалось создать временную папку для LibreOffice: "_s + work.errorString());
    const QString root = work.path();
    const QString profile = root + u"/profile"_s;
    for (const QString &folder : {profile, root + u"/source"_s, root + u"/xlsx"_s, root + u"/filled"_s, root + u"/out"_s})
        make_folder(folder);

    // Our own names inside the folder: the user's file names never reach the command line.
    const QString suffix = QFileInfo(source_path).suffix().toLower();
    const bool source_is_xlsx = suffix == u"xlsx"_s;
    const QString source_copy = root + u"/source/form."_s + (source_is_xlsx ? u"xlsx"_s : u"xls"_s);
    if (!QFile::copy(source_path, source_copy))
        throw DataStorageError(u"Не удалось прочитать бланк «"_s + QDir::toNativeSeparators(source_path) + u"»."_s);

    const QString as_xlsx = source_is_xlsx ? source_copy : convert(source_copy, u"xlsx"_s, root + u"/xlsx"_s, profile);
    XlsxWorkbook book = XlsxWorkbook::open(as_xlsx);
    XlsxSheet sheet = book.sheet(0);
    for (const auto &[address, text] : cells)
        sheet.set_cell_text(address, text);

    try {
        if (format == SpreadsheetSaveFormat::Xlsx) {
            book.save(target_path);
            return;
        }
        const QString filled = root + u"/filled/form.xlsx"_s;
        book.save(filled);
        const QString result = convert(filled, u"xls:MS Excel 97"_s, root + u"/out"_s, profile);
        QFile::remove(target_path);
        if (!QFile::copy(result, target_path))
            throw DataStorageError(u"Не удалось записать файл «"_s + QDir::toNativeSeparators(target_path) + u"»."_s);
    } catch (...) {
        QFile::remove(target_path);
        throw;
    }
}
