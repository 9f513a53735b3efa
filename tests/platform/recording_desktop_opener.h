#pragma once

#include "platform/desktop_opener.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Records what the program asked the desktop to open and answers with `answer`, so
// that no viewer ever starts during a test.
class RecordingDesktopOpener : public DesktopOpener {
public:
    bool answer = true;
    QStringList files;
    QStringList folders;
    QList<QUrl> urls;

    bool open_file(const QString &path) override {
        files.append(path);
        return answer;
    }
    bool open_folder(const QString &path) override {
        folders.append(path);
        return answer;
    }
    bool open_url(const QUrl &url) override {
        urls.append(url);
        return answer;
    }
    int calls() const { return int(files.size() + folders.size() + urls.size()); }
};
