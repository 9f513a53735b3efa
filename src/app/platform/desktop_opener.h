#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// Hands files, folders and web addresses to the programs the user's desktop associates
// with them. Every call answers whether the item was handed over; none of them throws.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // false when the file is missing or could not be opened.
    virtual bool open_file(const QString &path) = 0;
    virtual bool open_folder(const QString &path) = 0;
    virtual bool open_url(const QUrl &url) = 0;
};

// The desktop itself: on Windows the shell opens files with their associated program,
// falling back to the toolkit's desktop services, which serve every other case.
class SystemDesktopOpener : public DesktopOpener {
public:
    bool open_file(const QString &path) override;
    bool open_folder(const QString &path) override;
    bool open_url(const QUrl &url) override;
};

// The opener the program uses: the desktop itself unless a test installed another.
std::shared_ptr<DesktopOpener> desktop_opener();

// Installs the opener every later desktop_opener() call returns; nullptr puts the
// desktop's own back.
void set_desktop_opener_for_tests(std::shared_ptr<DesktopOpener> opener);

// An absolute http or https address with a host. Addresses that come from outside
// (a server's answer, a document) are opened only when this holds: a file: address,
// a network path or a custom scheme handed to the desktop can start a local program.
bool is_web_url(const QString &text);

// An address as the user reads it: the host in its own letters ("https://мвд.рф/rkl" for
// "https://xn--b1aew.xn--p1ai/rkl"), escapes decoded, no password. What is requested stays
// the address itself; anything that is no address comes back unchanged.
QString address_for_display(const QString &address);
