// End-to-end: the Debian package made from this build. Its control fields, lintian and the desktop
// validators, the tree it installs, and the installed program run from a temporary root as an
// ordinary account with a fresh home: started as the desktop entry starts it and from elsewhere.
#include "support/Bytes.h"
#include "support/E2e.h"
#include "support/ImageDiff.h"
#include "support/Sessions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

const QString appId = QStringLiteral(KRELVO_APP_ID_EXPECTED);

// The package is made for a fixed time, as a reproducible build makes it: 2023-11-14 22:13:20 UTC.
const QString sourceDateEpoch = QStringLiteral("1700000000");

struct ToolRun {
    int code = -1;
    QByteArray out, err;
    QString report() const
    {
        return QStringLiteral("exit %1\n%2%3").arg(code).arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

// Runs a tool to its end (killed after `timeoutMs`); its exit code and both outputs.
ToolRun tool(const QString& program, const QStringList& args, int timeoutMs = 60000,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    ToolRun r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("%1 does not start").arg(program).toUtf8();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("%1 took longer than %2 ms").arg(program).arg(timeoutMs).toUtf8();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The keys of a desktop entry's [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Every file below `root`, as paths relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The user id a process runs as (the real one, first on the Uid: line).
qint64 processUid(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Uid:"))
            return line.simplified().split(' ').value(1).toLongLong();
    return -1;
}

// Lintian reads words out of the binary with strings(1) and drops brackets and parentheses first,
// so a few bytes of machine code ("Wt(H") can come out as a misspelling ("WtH") that moves with
// every change of the code. A misspelling counts only when the word is in the program's own
// sources, where a text of ours would have it.
bool misspellingReadOutOfCode(const QString& line)
{
    static const QRegularExpression tag(QStringLiteral("^I: krelvo: spelling-error-in-binary (\\S+) "));
    const QRegularExpressionMatch m = tag.match(line);
    if (!m.hasMatch())
        return false;
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(m.captured(1))));
    for (const char* folder : {"app", "files", "kona", "platform"}) {
        QDirIterator it(QStringLiteral(KRELVO_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile source(it.next());
            if (source.open(QIODevice::ReadOnly) && QString::fromUtf8(source.readAll()).contains(word))
                return false;
        }
    }
    return true;
}

// Makes the package from this build into `out` with SOURCE_DATE_EPOCH set; the .deb's path, or empty
// with the failure in `report`.
QString makePackage(const QString& out, QString& report)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), sourceDateEpoch);
    const ToolRun made = tool(QStringLiteral(KRELVO_CPACK),
                              {QStringLiteral("--config"), QStringLiteral(KRELVO_CPACK_CONFIG), QStringLiteral("-G"),
                               QStringLiteral("DEB"), QStringLiteral("-B"), out},
                              600000, env);
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    if (made.code != 0 || debs.size() != 1) {
        report = made.report() + debs.join(QLatin1Char(' '));
        return {};
    }
    return out + QLatin1Char('/') + debs.constFirst();
}

} // namespace

class E2ePackage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir base_;
    QString deb_, root_, home_, elsewhere_, xauthority_;
    QMap<QString, QString> entry_;
    QStringList launcher_;
    uid_t uid_ = getuid();
    QString user_ = QStringLiteral("nobody");

    QString dataFolder() const { return home_ + QStringLiteral("/.local/share/krelvo/users/"); }

    // The environment of an ordinary account that has just logged in, on the test's X server.
    void accountEnvironment(QProcessEnvironment& env) const
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("USER"), user_);
        env.insert(QStringLiteral("LOGNAME"), user_);
        if (!xauthority_.isEmpty())
            env.insert(QStringLiteral("XAUTHORITY"), xauthority_);
    }

    KrelvoRun::Options optionsIn(const QString& workDir) const
    {
        KrelvoRun::Options o;
        o.inPlace = true;
        o.workingDirectory = workDir;
        o.launcher = launcher_;
        o.environment = [this](QProcessEnvironment& env) { accountEnvironment(env); };
        return o;
    }

    QString installed(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
#ifdef KRELVO_SANITIZED_BUILD
        QSKIP("the package is made from the normal build: a sanitizer build's program needs the "
              "sanitizer runtime and is not what ships");
#endif
        QVERIFY(base_.isValid());
        // The ordinary account must reach the extracted root and its home inside this folder.
        QVERIFY(QFile::setPermissions(base_.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));

        QString report;
        deb_ = makePackage(base_.filePath(QStringLiteral("package")), report);
        QVERIFY2(!deb_.isEmpty(), qPrintable(report));
        qInfo("package: %s", qPrintable(QFileInfo(deb_).fileName()));

        root_ = base_.filePath(QStringLiteral("root"));
        const ToolRun x = tool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_});
        QVERIFY2(x.code == 0, qPrintable(x.report()));

        home_ = base_.filePath(QStringLiteral("home"));
        elsewhere_ = base_.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(home_) && QDir().mkpath(elsewhere_));
        gid_t gid = getgid();
        if (geteuid() == 0) {
            // As root (CI), the program runs as nobody; its home and the folder it starts in are
            // nobody's own.
            const passwd* pw = getpwnam("nobody");
            QVERIFY2(pw, "no account named nobody");
            uid_ = pw->pw_uid;
            gid = pw->pw_gid;
            launcher_ = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid_),
                         QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"), QStringLiteral("--")};
        } else if (const passwd* me = getpwuid(getuid())) {
            user_ = QString::fromLocal8Bit(me->pw_name);
        }
        for (const QString& dir : {home_, elsewhere_}) {
            QVERIFY(::chown(QFile::encodeName(dir).constData(), uid_, gid) == 0);
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0700) == 0);
        }
        // The X server lets in whoever holds its cookie: the account gets a copy of its own.
        const QString xauth = qEnvironmentVariable("XAUTHORITY");
        if (!xauth.isEmpty() && QFileInfo(xauth).isFile()) {
            xauthority_ = home_ + QStringLiteral("/.Xauthority");
            QVERIFY(QFile::copy(xauth, xauthority_));
            QVERIFY(::chown(QFile::encodeName(xauthority_).constData(), uid_, gid) == 0);
            QVERIFY(::chmod(QFile::encodeName(xauthority_).constData(), 0600) == 0);
        }
        entry_ = desktopEntry(installed(QStringLiteral("usr/share/applications/%1.desktop").arg(appId)));
        QVERIFY2(!entry_.isEmpty(), "no desktop entry in the package");
    }

    void controlFields()
    {
        const ToolRun info = tool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_});
        QVERIFY2(info.code == 0, qPrintable(info.report()));
        qInfo("%s", info.out.constData());
        QMap<QString, QString> f;
        for (const QByteArray& line : info.out.split('\n'))
            if (!line.startsWith(' ') && line.contains(':'))
                f.insert(QString::fromUtf8(line.left(line.indexOf(':'))),
                         QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed());
        QCOMPARE(f.value(QStringLiteral("Package")), QStringLiteral("krelvo"));
        QCOMPARE(f.value(QStringLiteral("Version")), QStringLiteral(KRELVO_VERSION_EXPECTED));
        QCOMPARE(f.value(QStringLiteral("Section")), QStringLiteral("education"));
        QCOMPARE(f.value(QStringLiteral("Priority")), QStringLiteral("optional"));
        QVERIFY(!f.value(QStringLiteral("Maintainer")).isEmpty());
        // Libraries found in the binary, and what it needs at run time besides.
        const QStringList depends = f.value(QStringLiteral("Depends")).split(QStringLiteral(", "));
        const auto listed = [&](const char* name) {
            return std::any_of(depends.begin(), depends.end(), [&](const QString& d) {
                return d == QLatin1String(name) || d.startsWith(QLatin1String(name) + QLatin1Char(' '));
            });
        };
        for (const char* needed :
             {"fonts-ipafont-gothic", "qt6-qpa-plugins", "libqt6widgets6", "libqt6gui6", "libsdl2-2.0-0", "libc6"})
            QVERIFY2(listed(needed),
                     qPrintable(QStringLiteral("%1 is not in Depends: %2")
                                    .arg(QLatin1String(needed), f.value(QStringLiteral("Depends")))));
        // Wayland's plugin (with QML, Quick and a compositor library) and Qt's Japanese texts are
        // worth having, not needed: X11 and XWayland do without the one, English buttons without the other.
        for (const char* recommended : {"qt6-wayland", "qt6-translations-l10n"})
            QVERIFY2(!listed(recommended),
                     qPrintable(QStringLiteral("%1 is in Depends: %2")
                                    .arg(QLatin1String(recommended), f.value(QStringLiteral("Depends")))));
        QCOMPARE(f.value(QStringLiteral("Recommends")), QStringLiteral("qt6-wayland, qt6-translations-l10n"));
    }

    // Lintian at its most talkative: no error and no warning, and of the informational and pedantic
    // tags only those docs/packaging.md names. A tag lintian was told to keep quiet about still shows
    // here.
    void lintianFindsNothing()
    {
        const ToolRun l
            = tool(QStringLiteral("lintian"),
                   {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), QStringLiteral("--display-info"),
                    QStringLiteral("--pedantic"), QStringLiteral("--show-overrides"), deb_},
                   600000);
        qInfo("lintian (exit %d):\n%s%s", l.code, l.out.constData(), l.err.constData());
        QVERIFY2(l.code == 0, qPrintable(l.report()));
        QStringList tags;
        for (const QByteArray& line : l.out.split('\n')) {
            QVERIFY2(!line.startsWith("E: ") && !line.startsWith("W: "), line.constData());
            if (line.startsWith("N: ") || line.trimmed().isEmpty())
                continue; // the reasons given for an override
            if (misspellingReadOutOfCode(QString::fromUtf8(line)))
                continue;
            tags << QString::fromUtf8(line);
        }
        // Nothing is overridden: lintian sees the fortified calls itself (hardenedBinary checks the
        // hardening in the binary too).
        QCOMPARE(tags, QStringList());
    }

    // The hardening of dpkg-buildflags, read from the shipped binary itself: a position-independent
    // executable, relocations read-only and bound at start-up, the stack protector and the fortified
    // libc entry points.
    void hardenedBinary()
    {
        const QString bin = installed(QStringLiteral("usr/bin/krelvo"));
        const ToolRun header
            = tool(QStringLiteral("readelf"),
                   {QStringLiteral("-W"), QStringLiteral("-h"), QStringLiteral("-l"), QStringLiteral("-d"), bin});
        QVERIFY2(header.code == 0, qPrintable(header.report()));
        QVERIFY2(header.out.contains("DYN (Position-Independent Executable file)"), header.out.constData());
        QVERIFY2(header.out.contains("GNU_RELRO"), header.out.constData());
        QVERIFY2(header.out.contains("(FLAGS)") && header.out.contains("BIND_NOW"), header.out.constData());
        const ToolRun symbols
            = tool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--undefined-only"), bin});
        QVERIFY2(symbols.code == 0, qPrintable(symbols.report()));
        QStringList imported;
        for (const QByteArray& line : symbols.out.split('\n'))
            if (!line.trimmed().isEmpty())
                imported << QString::fromUtf8(line.trimmed().split(' ').constLast()).section(QLatin1Char('@'), 0, 0);
        QVERIFY2(imported.contains(QStringLiteral("__stack_chk_fail")), qPrintable(imported.join(QLatin1Char(' '))));
        const bool fortified = std::any_of(imported.begin(), imported.end(), [](const QString& name) {
            return (name.endsWith(QLatin1String("_chk")) && name != QLatin1String("__stack_chk_fail"))
                || name == QLatin1String("__open_2") || name == QLatin1String("__openat_2");
        });
        QVERIFY2(fortified, qPrintable(imported.join(QLatin1Char(' '))));
        // The compilers' signatures are stripped with the symbols.
        const ToolRun sections = tool(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("-S"), bin});
        QVERIFY2(sections.code == 0, qPrintable(sections.report()));
        QVERIFY2(!sections.out.contains(" .comment "), sections.out.constData());
    }

    // Two packages made from the same build for the same SOURCE_DATE_EPOCH are the same bytes, and
    // every file in it carries that time.
    void reproducible()
    {
        QString report;
        const QString again = makePackage(base_.filePath(QStringLiteral("again")), report);
        QVERIFY2(!again.isEmpty(), qPrintable(report));
        const QByteArray first = byteio::readFile(deb_);
        QVERIFY(!first.isEmpty());
        QVERIFY2(byteio::readFile(again) == first, "two packages made for the same SOURCE_DATE_EPOCH differ");

        QProcessEnvironment utc = QProcessEnvironment::systemEnvironment();
        utc.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        const ToolRun listing = tool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb_}, 60000, utc);
        QVERIFY2(listing.code == 0, qPrintable(listing.report()));
        int entries = 0;
        for (const QByteArray& line : listing.out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            ++entries;
            QVERIFY2(line.contains(" 2023-11-14 22:13 "), line.constData());
        }
        QVERIFY(entries > 20);
    }

    void installTree()
    {
        QStringList expected = {
            QStringLiteral("usr/bin/krelvo"),
            QStringLiteral("usr/share/applications/%1.desktop").arg(appId),
            QStringLiteral("usr/share/doc/krelvo/changelog.gz"),
            QStringLiteral("usr/share/doc/krelvo/copyright"),
            QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(appId),
            QStringLiteral("usr/share/man/man6/krelvo.6.gz"),
            QStringLiteral("usr/share/man/ja/man6/krelvo.6.gz"),
            QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(appId),
            QStringLiteral("usr/share/krelvo/translations/krelvo_en.qm"),
        };
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId);
        for (const char* name : {"Chalk.bmp", "Erase.bmp", "Hand.bmp", "Krelvo.png", "Moji.bmp", "MotiChalk.bmp",
                                 "Ukezara.bmp", "start0.wav"})
            expected << QStringLiteral("usr/share/krelvo/") + QLatin1String(name);
        expected.sort();
        QCOMPARE(filesBelow(root_), expected);
        for (const QString& f : expected) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(installed(f)).constData(), &st) == 0);
            const mode_t want = f == QLatin1String("usr/bin/krelvo") ? 0755 : 0644;
            QVERIFY2((st.st_mode & 07777) == want,
                     qPrintable(QStringLiteral("%1 has mode %2").arg(f).arg(st.st_mode & 07777, 0, 8)));
        }
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QCOMPARE(QImage(installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId)))
                         .size(),
                     QSize(size, size));
    }

    void desktopEntryAndMetainfo()
    {
        const QString desktop = installed(QStringLiteral("usr/share/applications/%1.desktop").arg(appId));
        const ToolRun d = tool(QStringLiteral("desktop-file-validate"), {desktop});
        qInfo("desktop-file-validate (exit %d): %s%s", d.code, d.out.constData(), d.err.constData());
        QVERIFY2(d.code == 0 && d.out.isEmpty() && d.err.isEmpty(), qPrintable(d.report()));

        const QString metainfo = installed(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(appId));
        const ToolRun a = tool(QStringLiteral("appstreamcli"),
                               {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                                QStringLiteral("--explain"), metainfo});
        qInfo("appstreamcli validate (exit %d):\n%s%s", a.code, a.out.constData(), a.err.constData());
        QVERIFY2(a.code == 0, qPrintable(a.report()));
        QFile m(metainfo);
        QVERIFY(m.open(QIODevice::ReadOnly));
        const QByteArray xml = m.readAll();
        QVERIFY(xml.contains("<id>" + appId.toUtf8() + "</id>"));
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + appId.toUtf8() + ".desktop</launchable>"));
        QVERIFY(xml.contains("<project_license>MIT</project_license>"));
        // Japanese beside the English: the summary, every paragraph of the description, keywords;
        // and the categories.
        QXmlStreamReader r(xml);
        QMap<QString, int> english, japanese;
        QStringList categories;
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString name = r.name().toString();
            if (name != QLatin1String("summary") && name != QLatin1String("p") && name != QLatin1String("keyword")
                && name != QLatin1String("category"))
                continue;
            const bool ja = r.attributes().value(QStringLiteral("xml:lang")) == QLatin1String("ja");
            const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            QVERIFY2(!text.isEmpty(), qPrintable(name));
            if (name == QLatin1String("category"))
                categories << text;
            else
                ++(ja ? japanese : english)[name];
            if (ja)
                QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"))),
                         qPrintable(text));
        }
        QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
        QCOMPARE(japanese.value(QStringLiteral("summary")), 1);
        QCOMPARE(english.value(QStringLiteral("summary")), 1);
        // Release notes have English paragraphs only.
        QVERIFY(japanese.value(QStringLiteral("p")) >= 3);
        QVERIFY(english.value(QStringLiteral("p")) >= japanese.value(QStringLiteral("p")));
        QVERIFY(english.value(QStringLiteral("keyword")) >= 3);
        QVERIFY(japanese.value(QStringLiteral("keyword")) >= 3);
        QCOMPARE(categories, (QStringList{QStringLiteral("Education"), QStringLiteral("Art")}));

        // The entry starts the installed command in the data folder, where the sound lies.
        QCOMPARE(entry_.value(QStringLiteral("Exec")), QStringLiteral("krelvo"));
        QVERIFY(QFileInfo(installed(QStringLiteral("usr/bin/krelvo"))).isExecutable());
        QCOMPARE(entry_.value(QStringLiteral("Path")), QStringLiteral("/usr/share/krelvo"));
        QVERIFY(QFileInfo(root_ + entry_.value(QStringLiteral("Path")) + QStringLiteral("/start0.wav")).isFile());
        QCOMPARE(entry_.value(QStringLiteral("Icon")), appId);
        QCOMPARE(entry_.value(QStringLiteral("Categories")), QStringLiteral("Education;Art;"));
        QVERIFY(!entry_.value(QStringLiteral("Comment")).isEmpty());
        QCOMPARE(entry_.value(QStringLiteral("Comment[ja]")), QStringLiteral("黒板をシミュレートするソフト"));
    }

    void helpNamesTheInstalledFolders()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        accountEnvironment(env);
        env.remove(QStringLiteral("DISPLAY"));
        QStringList cmd = launcher_;
        cmd << installed(QStringLiteral("usr/bin/krelvo")) << QStringLiteral("--help");
        const ToolRun h = tool(cmd.takeFirst(), cmd, 60000, env);
        QVERIFY2(h.code == 0, qPrintable(h.report()));
        const QString text = QString::fromUtf8(h.out);
        QVERIFY2(
            text.contains(QStringLiteral("絵のファイル: %1/\n").arg(installed(QStringLiteral("usr/share/krelvo")))),
            h.out.constData());
        QVERIFY2(text.contains(QStringLiteral("黒板の保存先: %1\n").arg(dataFolder())), h.out.constData());
    }

    // Under an English desktop the installed program finds its English texts in its data folder.
    void helpSpeaksTheDesktopsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("pictures");
        QTest::newRow("en_US") << QStringLiteral("en_US.UTF-8") << QStringLiteral("Pictures: ");
        QTest::newRow("ja_JP") << QStringLiteral("ja_JP.UTF-8") << QStringLiteral("絵のファイル: ");
        QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("絵のファイル: ");
    }
    void helpSpeaksTheDesktopsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, pictures);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        accountEnvironment(env);
        env.remove(QStringLiteral("DISPLAY"));
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), lang);
        QStringList cmd = launcher_;
        cmd << installed(QStringLiteral("usr/bin/krelvo")) << QStringLiteral("--help");
        const ToolRun h = tool(cmd.takeFirst(), cmd, 60000, env);
        QVERIFY2(h.code == 0, qPrintable(h.report()));
        const QString expected = pictures + installed(QStringLiteral("usr/share/krelvo")) + QStringLiteral("/\n");
        QVERIFY2(QString::fromUtf8(h.out).contains(expected), h.out.constData());
    }

    // As the desktop entry starts it: in its data folder. The chalk sound is found, the window's
    // class is the entry's StartupWMClass, and boards are kept under the account's home.
    void startedAsTheDesktopEntryDoes()
    {
        KrelvoRun run(installed(QStringLiteral("usr/bin/krelvo")),
                      optionsIn(root_ + entry_.value(QStringLiteral("Path"))));
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(), qPrintable(run.exitReport()));
        // No missing-sound box came first, and nothing else is open.
        QVERIFY(run.otherWindows().isEmpty());
        QCOMPARE(processUid(run.pid()), qint64(uid_));

        const auto wmClass
            = runTool(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), QString::number(run.mainWindow()), QStringLiteral("WM_CLASS")});
        QVERIFY(wmClass);
        const QString cls = QString::fromUtf8(*wmClass).section(QLatin1Char('"'), 3, 3);
        QCOMPARE(cls, entry_.value(QStringLiteral("StartupWMClass")));

        QVERIFY(waitFor([&] { return sameRgb(run.grab().pixel(400, 100), Board); }));
        QVERIFY(run.click(sessions::stickAt(1)));
        QVERIFY(run.drag({100, 150}, {300, 250}, 1));
        QVERIFY(run.parkPointer());
        const QImage before = run.grabSettled();
        QVERIFY2(!before.isNull(), "the screen does not come to rest");
        QVERIFY(countRgb(before, QRect(100, 150, 200, 100), Yellow) > 200);

        QVERIFY(run.throughLibrary(QStringLiteral("s"), QStringLiteral("黒板の書き出し"), QStringLiteral("mine")));
        const QString saved = dataFolder() + QStringLiteral("mine.bmp");
        QImage savedImg;
        expectSavedBoard(saved, before, &savedImg);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QFileInfo(saved).ownerId(), uint(uid_));
        QVERIFY(countRgb(savedImg, QRect(100, 150, 200, 100), Yellow) > 200);
        // Nothing was written into the installed tree.
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("usr/bin/users"))));
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("usr/share/krelvo/users"))));

        // Erase all, then load the board back.
        QVERIFY(eraseAll(run));
        QVERIFY(waitFor([&] { return countRgb(run.grab(), QRect(100, 150, 200, 100), Yellow) == 0; }));
        QVERIFY(run.throughLibrary(QStringLiteral("l"), QStringLiteral("黒板の読み込み"), QStringLiteral("mine")));
        QVERIFY(run.parkPointer());
        QImage img;
        const bool restored = waitFor([&] { return (img = run.grab()) == before; });
        QVERIFY2(restored,
                 qPrintable(QStringLiteral("the loaded board differs from the saved one: ")
                            + probes::imageMismatch(img, before)));

        QCOMPARE(closeCleanly(run), QString());
    }

    // Started from a terminal in another folder: the sound is not there, so it comes from the
    // installed data folder, with no box; the boards still go to the account's data folder.
    void startedElsewhere()
    {
        KrelvoRun run(installed(QStringLiteral("usr/bin/krelvo")), optionsIn(elsewhere_));
        QVERIFY2(run.start(), qPrintable(run.error()));
        QVERIFY2(run.waitForMainWindow(), qPrintable(run.exitReport()));
        QVERIFY2(run.otherWindows().isEmpty(), "a box came up");
        QVERIFY(waitFor([&] { return sameRgb(run.grab().pixel(400, 100), Board); }));

        QVERIFY(run.throughLibrary(QStringLiteral("s"), QStringLiteral("黒板の書き出し"), QStringLiteral("away")));
        QVERIFY(QFileInfo(dataFolder() + QStringLiteral("away.bmp")).isFile());
        QVERIFY(!QFileInfo::exists(elsewhere_ + QStringLiteral("/users")));

        QCOMPARE(closeCleanly(run), QString());
    }
};

QTEST_MAIN(E2ePackage)
#include "e2e_package.moc"
