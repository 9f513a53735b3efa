/*
 * Checks how the spreadsheet automation probes, runs and stops an office program, mostly with
 * shell scripts in its place and, where LibreOffice is installed, with the real one. Scripts
 * report back through files in the sandbox: their arguments, a start marker or process ids, which
 * the tests then look up under /proc. That lookup ties the process checks to Linux. One test
 * starts this same binary again and kills it; an environment variable hands the script's path to
 * the helper test that runs there. The last test converts the XLS form to XLSX so that its cells
 * can be read back.
 */
#include "platform/libreoffice_spreadsheet_automation.h"

#include "platform/office_test_support.h"
#include "platform/xlsx_workbook.h"
#include "services/official_forms_test_support.h"
#include "services/official_source_locked_template_service.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

class LibreOfficeAutomationTest : public SandboxTest {
protected:
    // A stand-in for soffice: a shell script with the given body.
    QString fake_soffice(const QByteArray &body) const {
        // The path is the same on each call, so a new script replaces the previous one. An
        // automation object made earlier would then run the new body.
        const QString path = sandbox() + u"/fake-soffice"_s;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // Linux refuses to execute a file that is still open for writing, so it is closed before a
        // test can start it.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Returns the message of a UserError. An exception of another type passes through and fails
    // the test.
    static QString error_of(const std::function<void()> &call) {
        try {
            call();
        } catch (const UserError &e) {
            return e.message();
        }
        // A call that succeeds yields this text, so a comparison with an expected message fails
        // and shows why.
        return u"(no error)"_s;
    }
    static QString real_soffice() { return LibreOfficeSpreadsheetAutomation::find_program(); }
    // The number written into the file, once the file is there within the time given; 0 otherwise.
    static qint64 pid_in(const QString &path, int within_ms) {
        QElapsedTimer timer;
        timer.start();
        // The file is tried before the clock is checked, so within_ms = 0 still gives one attempt.
        for (;;) {
            QFile f(path);
            // The shell creates the file before echo writes to it. An empty file parses as 0 and
            // is read again instead of being taken for a pid.
            if (f.open(QIODevice::ReadOnly))
                if (const qint64 pid = f.readAll().trimmed().toLongLong(); pid > 0)
                    return pid;
            if (timer.elapsed() > within_ms)
                return 0;
            QThread::msleep(20);
        }
    }
    // Whether the process still runs within the time given: a killed one may stay a zombie for a moment.
    static bool still_runs(qint64 pid, int within_ms) {
        QElapsedTimer timer;
        timer.start();
        // Returns false as soon as the process is gone or a zombie, and true only if it is still
        // running when the time is up. With 0 it is a single look.
        for (;;) {
            QFile status(u"/proc/"_s + QString::number(pid) + u"/status"_s);
            if (!status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ"))
                return false;
            if (timer.elapsed() > within_ms)
                return true;
            QThread::msleep(20);
        }
    }
    QString termination_form() const { return committed_form(u"termination_notification_employer"_s); }
};

TEST_F(LibreOfficeAutomationTest, ProbeFindsTheProgramAndReadsItsVersionOnly) {
    struct Case {
        QByteArray body;
        SpreadsheetProbe expected;
    } cases[] = {
        {"echo 'LibreOffice 7.4.7.2 40(Build:2)'", {true, u"LibreOffice 7.4.7.2"_s, QString()}},
        {"echo 'usage: soffice'; exit 1", {false, QString(), u"LibreOffice не сообщил свою версию.\nusage: soffice"_s}},
    };
    // The first case expects the build suffix to be cut from the version; the second expects the
    // output of a failed run to be kept in the details.
    for (const Case &c : cases) {
        const SpreadsheetProbe p = LibreOfficeSpreadsheetAutomation(fake_soffice(c.body)).probe();
        EXPECT_EQ(p.available, c.expected.available) << c.body.constData();
        EXPECT_EQ(p.version, c.expected.version) << c.body.constData();
        EXPECT_EQ(p.details, c.expected.details) << c.body.constData();
    }
    const SpreadsheetProbe missing = LibreOfficeSpreadsheetAutomation(sandbox() + u"/none/soffice"_s).probe();
    EXPECT_FALSE(missing.available);
    EXPECT_EQ(missing.details, u"Программа LibreOffice (soffice) не найдена."_s);
    // The arguments: the version only, never a document or an option that runs anything.
    const QString args = sandbox() + u"/args"_s;
    // The script records its arguments and still prints a version, as a working program would.
    LibreOfficeSpreadsheetAutomation(fake_soffice("echo \"$@\" > '" + args.toUtf8() + "'; echo LibreOffice 1.0")).probe();
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "--headless --version");

    // An installation that names its version beside the program is not started at all.
    write_bytes(sandbox() + u"/bootstraprc"_s, "[Bootstrap]\nInstallMode=<installmode>\nProductKey=LibreOffice 24.2\n");
    const QString marker = sandbox() + u"/started"_s;
    // The script would answer 1.0, so 24.2 can come only from the file beside it. That file is
    // written after the earlier probes because they need their scripts to run.
    const SpreadsheetProbe named =
        LibreOfficeSpreadsheetAutomation(fake_soffice("touch '" + marker.toUtf8() + "'; echo LibreOffice 1.0")).probe();
    EXPECT_TRUE(named.available);
    EXPECT_EQ(named.version, u"LibreOffice 24.2"_s);
    EXPECT_FALSE(QFileInfo::exists(marker));

    // The skip comes last, so the checks with scripts above have already run on a machine without
    // LibreOffice.
    if (real_soffice().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the real probe is not tried";
    QElapsedTimer timer;
    timer.start();
    const SpreadsheetProbe real = LibreOfficeSpreadsheetAutomation().probe();
    EXPECT_TRUE(real.available) << real.details.toStdString();
    EXPECT_TRUE(real.version.startsWith(u"LibreOffice "_s)) << real.version.toStdString();
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(LibreOfficeAutomationTest, AHangingOrSilentRunIsAFailureAndLeavesNothing) {
    const QString target = sandbox() + u"/out.xls"_s;
    const QString child_pid = sandbox() + u"/child.pid"_s;
    // The script's own child must end with it: the whole process group is stopped.
    LibreOfficeSpreadsheetAutomation hanging(
        fake_soffice("sleep 30 & echo $! > '" + child_pid.toUtf8() + "'; wait"), /*timeout_ms*/ 700);
    QElapsedTimer timer;
    timer.start();
    // The limit of 700 ms appears in the message as 1 s.
    EXPECT_EQ(error_of([&] { hanging.fill_and_save(termination_form(), target, SpreadsheetSaveFormat::Xls, {}); }),
              u"LibreOffice не закончил преобразование файла «form.xls» за 1 с и был остановлен."_s);
    // Far below the 30 s sleep of the child, so a fill that waited for the child to end by itself
    // would fail here.
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The fill has already returned, so the pid must be there without waiting.
    const qint64 pid = pid_in(child_pid, 0);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(still_runs(pid, 2000)) << "the script's child still runs";

    // LibreOffice ends with code 0 also when it wrote nothing.
    LibreOfficeSpreadsheetAutomation silent(fake_soffice("echo 'Error: source file could not be loaded' >&2; exit 0"));
    // The exit code is 0, so the failure has to be noticed from the missing result; the script's
    // error output becomes the second line of the message.
    EXPECT_EQ(error_of([&] { silent.fill_and_save(termination_form(), target, SpreadsheetSaveFormat::Xls, {}); }),
              u"LibreOffice не смог преобразовать файл «form.xls».\nError: source file could not be loaded"_s);
    EXPECT_FALSE(QFileInfo::exists(target));

    LibreOfficeSpreadsheetAutomation missing(sandbox() + u"/none/soffice"_s);
    EXPECT_TRUE(error_of([&] { missing.fill_and_save(termination_form(), target, SpreadsheetSaveFormat::Xls, {}); })
                    .startsWith(u"Не удалось запустить LibreOffice"_s));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The program killed (kill -9) while LibreOffice hangs in a fill: the office program and the
// child it started of its own (soffice.bin under oosplash) end with it. The program here is a
// second run of this test binary that runs the helper below.
TEST_F(LibreOfficeAutomationTest, AHangingRunEndsWhenTheProgramIsKilled) {
    const QString leader_pid = sandbox() + u"/leader.pid"_s;
    const QString child_pid = sandbox() + u"/child.pid"_s;
    // $$ is the shell itself and $! the sleep it put in the background. The final wait keeps the
    // shell alive, so there are two processes to follow.
    const QString soffice = fake_soffice("echo $$ > '" + leader_pid.toUtf8() + "'; sleep 600 & echo $! > '" +
                                         child_pid.toUtf8() + "'; wait");
    QProcess program;
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments({u"--gtest_filter=LibreOfficeAutomationTest.HelperFillsThroughAHangingOffice"_s});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KADRION_TEST_HANGING_SOFFICE"_s, soffice);
    env.insert(u"TMPDIR"_s, sandbox()); // its work folder, left behind by the kill, goes with the sandbox
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10'000));
    // The wait is long because the second run must first start up and reach its fill before the
    // script writes a pid.
    const qint64 leader = pid_in(leader_pid, 30'000);
    const qint64 child = pid_in(child_pid, 30'000);
    ASSERT_GT(leader, 0) << "the office program was not started";
    ASSERT_GT(child, 0);
    // Shows that the child was alive before the kill; otherwise its absence afterwards would prove
    // nothing.
    EXPECT_TRUE(still_runs(child, 0));

    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10'000));
    // A helper that skipped or failed would exit normally, so a crash exit confirms that the
    // signal ended it in the middle of the fill.
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    EXPECT_FALSE(still_runs(leader, 5000)) << "the office program outlived the program";
    EXPECT_FALSE(still_runs(child, 5000)) << "the office program's own child outlived the program";
    // If the expectations above failed, this ends the leftovers so that the 600 s sleep does not
    // outlive the test.
    for (const qint64 pid : {leader, child})
        if (still_runs(pid, 0))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Only as the program of AHangingRunEndsWhenTheProgramIsKilled: a fill that never ends.
TEST_F(LibreOfficeAutomationTest, HelperFillsThroughAHangingOffice) {
    const QString soffice = qEnvironmentVariable("KADRION_TEST_HANGING_SOFFICE");
    if (soffice.isEmpty())
        GTEST_SKIP() << "runs only as the helper of AHangingRunEndsWhenTheProgramIsKilled";
    // The limit of 600,000 ms is far longer than the parent waits for the pids, so the
    // automation's own timeout does not end the script before the kill.
    LibreOfficeSpreadsheetAutomation(soffice, 600'000)
        .fill_and_save(termination_form(), sandbox() + u"/out.xls"_s, SpreadsheetSaveFormat::Xls, {});
    // Reached only if the fill returns without an exception.
    ADD_FAILURE() << "the fill ended";
}

// The committed XLS form through the real LibreOffice: every address the fill writes is a box
// of its own on the first sheet, and a round trip keeps texts as texts.
TEST_F(LibreOfficeAutomationTest, TheXlsFormRoundTrip) {
    if (real_soffice().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the XLS round trip is not tried";
    LibreOfficeSpreadsheetAutomation automation;
    const QString work = sandbox() + u"/work-xls"_s;
    QDir().mkpath(work + u"/profile"_s);
    // The conversion works on a copy inside the sandbox, not on the committed form itself.
    const QString copy = work + u"/form.xls"_s;
    ASSERT_TRUE(QFile::copy(termination_form(), copy));
    {
        XlsxWorkbook source = XlsxWorkbook::open(automation.convert(copy, u"xlsx"_s, work, work + u"/profile"_s));
        const XlsxSheet sheet = source.sheet(0);
        const QList<XlsxRange> merged = sheet.merged_ranges();
        const auto fill = OfficialSourceLockedTemplateService::_render_termination_notification_employer(
            official_form_context({{u"representative_trust_number"_s, u"1"_s}}));
        for (const auto &[address, text] : fill.cells) {
            const XlsxCellAddress at = *parse_xlsx_address(address);
            EXPECT_LE(at.column, sheet.last_column()) << address.toStdString();
            // An address may lie in a merged range only as its first cell. With A1:C1 merged, A1
            // passes and B1 fails, since a merged box shows the value of its first cell.
            for (const XlsxRange &r : merged)
                EXPECT_FALSE(r.contains(at.row, at.column) && !(r.first == at)) << address.toStdString() << " in "
                                                                                  << r.ref().toStdString();
        }
    }

    const QString target = sandbox() + u"/filled.xls"_s;
    // The values are ones a spreadsheet would alter if it took them for numbers or dates: 05 would
    // become 5, 0123456 would lose its zero, and 1-2 could turn into a date.
    automation.fill_and_save(
        termination_form(), target, SpreadsheetSaveFormat::Xls,
        {{u"F148"_s, u"05"_s}, {u"T148"_s, u"0123456"_s}, {u"AE145"_s, u"1-2"_s}, {u"A12"_s, u"Г"_s}});
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Looks at the content rather than the name, so a file of another format saved as .xls fails.
    EXPECT_EQ(out.read(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.close();
    QDir().mkpath(work + u"/back"_s);
    // The result goes to a folder of its own, while the profile folder of the first conversion is
    // used again.
    XlsxWorkbook back = XlsxWorkbook::open(automation.convert(target, u"xlsx"_s, work + u"/back"_s, work + u"/profile"_s));
    EXPECT_EQ(sheet_cells(back.sheet(0), {u"F148"_s, u"T148"_s, u"AE145"_s, u"A12"_s}), u"05|0123456|1-2|Г"_s);
    // A high count of merged ranges shows that the form's layout also survived the fill and both
    // format changes.
    EXPECT_GT(back.sheet(0).merged_ranges().size(), 300);
}

} // namespace
