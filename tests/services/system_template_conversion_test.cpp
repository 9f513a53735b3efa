/*
 * Writes the system templates into a sandbox folder, has LibreOffice convert them to PDF in a
 * single process, and checks that each one produced a plausible file. It is skipped where soffice
 * is not on the search path.
 */
#include "services/system_template_maintenance.h"

#include "services/template_catalog.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SystemTemplateConversionTest : public SandboxTest {};

// LibreOffice must open and print every system template. One run converts them all.
TEST_F(SystemTemplateConversionTest, EveryTemplateConvertsToPdfWithLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    const QString folder = sandbox() + u"/system"_s;
    SystemTemplateMaintenance().ensure_system_templates(folder, SYSTEM_TEMPLATE_DEFINITIONS);
    const QStringList files = QDir(folder).entryList({u"*.docx"_s}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 21);

    // A profile of its own keeps this run apart from a LibreOffice the user may have open, which
    // would otherwise share its profile and could take over the request. The folder is deleted
    // when the object goes out of scope, after the process has ended.
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    const QString out_dir = sandbox() + u"/pdf"_s;
    QStringList arguments{u"--headless"_s, u"--norestore"_s, u"--nolockcheck"_s,
                          u"-env:UserInstallation=file://"_s + profile.path(), u"--convert-to"_s, u"pdf"_s,
                          u"--outdir"_s, out_dir};
    for (const QString &file : files)
        arguments << folder + u'/' + file;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, arguments);
    ASSERT_TRUE(process.waitForStarted(30'000)) << process.errorString().toStdString();
    if (!process.waitForFinished(300'000)) {
        process.kill();
        process.waitForFinished(10'000);
        FAIL() << "LibreOffice did not finish within five minutes";
    }
    const QString log = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
    // The exit code alone is not enough, since soffice can end with 0 although a document failed
    // to convert, so the merged output is searched as well.
    EXPECT_FALSE(log.contains(u"Error"_s, Qt::CaseInsensitive)) << log.toStdString();

    for (const QString &file : files) {
        QFile pdf(out_dir + u'/' + QFileInfo(file).completeBaseName() + u".pdf"_s);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString() << "\n" << log.toStdString();
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-")) << file.toStdString();
        // The signature only proves that a PDF was begun, and the size bound rules out a file with
        // next to nothing in it.
        EXPECT_GT(bytes.size(), 5000) << file.toStdString();
    }
}

} // namespace
