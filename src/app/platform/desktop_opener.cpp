/*
 * Hands files, folders and addresses to the desktop after checking that they exist or are well
 * formed, and keeps one process-wide opener behind a mutex. The opener is created on first
 * request, and callers share ownership of it. Two free functions judge and render addresses
 * without opening anything.
 */
#include "platform/desktop_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <mutex>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace {

struct OpenerSlot {
    std::mutex mutex;
    std::shared_ptr<DesktopOpener> opener;
};

OpenerSlot &slot() {
    static OpenerSlot instance;
    return instance;
}

#ifdef Q_OS_WIN
bool shell_open(const QString &absolute_path) {
    const QString native = QDir::toNativeSeparators(absolute_path);
    // The pointer from utf16() belongs to native, so that string has to outlive the call.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(native.utf16()), nullptr,
                                           nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32; smaller ones are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
#endif

} // namespace

bool SystemDesktopOpener::open_file(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    const QString absolute = info.absoluteFilePath();
#ifdef Q_OS_WIN
    if (shell_open(absolute))
        return true;
#endif
    // Reached on Windows only when the shell refused the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}

bool SystemDesktopOpener::open_folder(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool SystemDesktopOpener::open_url(const QUrl &url) {
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

std::shared_ptr<DesktopOpener> desktop_opener() {
    OpenerSlot &s = slot();
    // The lock covers both the creation and the copy; a caller's copy keeps its opener alive even
    // if another is installed meanwhile.
    std::lock_guard lock(s.mutex);
    if (!s.opener)
        s.opener = std::make_shared<SystemDesktopOpener>();
    return s.opener;
}

void set_desktop_opener_for_tests(std::shared_ptr<DesktopOpener> opener) {
    OpenerSlot &s = slot();
    std::lock_guard lock(s.mutex);
    s.opener = std::move(opener);
}

bool is_web_url(const QString &text) {
    // Strict parsing rejects malformed text instead of repairing it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString address_for_display(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url.toDisplayString() : address;
}
