// Where Krelvo's files are: the portable and installed layouts, the user's data folder, the library
// folder made on first need, and the folder the export dialog opens in.
#include "app/ui/Unit_MainWindow.h"
#include "files/ui/Unit_Files.h"
#include "platform/Paths.h"
#include "platform/Session.h"
#include "support/BoardStub.h"
#include "support/MainWindowProbe.h"
#include "support/ScopedEnv.h"
#include "support/WorkDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// A table row's variable: its value when the row sets it (empty included), else unset.
ScopedEnv::Value setOrUnset(bool set, const QString& value)
{
    return set ? ScopedEnv::Value(value.toLocal8Bit()) : std::nullopt;
}

// Opens the export dialog of `w`, notes the folder it shows, then types `typed` and accepts (or
// cancels when `typed` is empty). Returns the folder it opened in.
QString exportDialogFolder(TfrmMain& w, const QString& typed = QString())
{
    QString seen;
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer, deadline] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(top);
            if (dlg && dlg->isVisible()) {
                timer->stop();
                timer->deleteLater();
                seen = dlg->directory().absolutePath();
                if (typed.isEmpty()) {
                    dlg->reject();
                } else {
                    if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        edit->setText(typed);
                    QMetaObject::invokeMethod(dlg, "accept");
                }
                return;
            }
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    probes::runMenuCommand(w, "mnuToBMP");
    return seen;
}

// The account's home as the password database has it; empty when it has none.
QString accountHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets the process's umask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

} // namespace

class TestFolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { session::setUpIdentity(); }

    void layouts_data()
    {
        QTest::addColumn<QStringList>("files"); // made below the scratch folder; a trailing '/' makes a folder
        QTest::addColumn<QString>("exe");       // the executable's folder
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("assets");

        QTest::newRow("build tree: sheets beside the program")
            << QStringList{"build/Ukezara.bmp", "build/Moji.bmp"} << "build" << false << "build/";
        QTest::newRow("portable copy with one sheet missing")
            << QStringList{"app/Hand.bmp"} << "app" << false << "app/";
        QTest::newRow("installed under a prefix") << QStringList{"usr/bin/krelvo", "usr/share/krelvo/Ukezara.bmp"}
                                                  << "usr/bin" << true << "usr/share/krelvo/";
        QTest::newRow("installed, data folder without its sheets")
            << QStringList{"opt/k/bin/krelvo", "opt/k/share/krelvo/"} << "opt/k/bin" << true << "opt/k/share/krelvo/";
        QTest::newRow("sheets beside the program win over a data folder")
            << QStringList{"p/bin/Chalk.bmp", "p/share/krelvo/Chalk.bmp"} << "p/bin" << false << "p/bin/";
        QTest::newRow("a folder named like a sheet is no sheet")
            << QStringList{"q/bin/Ukezara.bmp/", "q/share/krelvo/"} << "q/bin" << true << "q/share/krelvo/";
        QTest::newRow("neither: the program's folder, where the missing sheet is reported")
            << QStringList{"lone/krelvo"} << "lone" << false << "lone/";
        QTest::newRow("a file where the data folder would be")
            << QStringList{"r/bin/krelvo", "r/share/krelvo"} << "r/bin" << false << "r/bin/";
    }
    void layouts()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, exe);
        QFETCH(bool, installed);
        QFETCH(QString, assets);
        QTemporaryDir root;
        for (const QString& f : files) {
            if (f.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(root.filePath(f)));
            else
                QVERIFY(touch(root.filePath(f)));
        }
        const QString data = root.filePath(QStringLiteral("home/.local/share/krelvo"));
        for (const QString& exeDir : {root.filePath(exe), root.filePath(exe) + QLatin1Char('/')}) {
            const ProgramFolders got = programFolders(exeDir, data);
            QCOMPARE(got.installed, installed);
            QCOMPARE(got.assets, root.filePath(assets));
            QCOMPARE(got.library,
                     installed ? data + QStringLiteral("/users/") : root.filePath(exe) + QStringLiteral("/users/"));
        }
    }

    void userDataFolder_data()
    {
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QString>("xdg");      // "@" stands for the scratch folder
        QTest::addColumn<QString>("expected"); // "@" likewise
        QTest::newRow("unset") << false << QString() << "@/home/.local/share/krelvo";
        QTest::newRow("empty") << true << QString() << "@/home/.local/share/krelvo";
        QTest::newRow("absolute") << true << "@/xdg"
                                  << "@/xdg/krelvo";
        QTest::newRow("relative is ignored") << true << "rel/data"
                                             << "@/home/.local/share/krelvo";
    }

    // Without a usable HOME (a service, `env -i`, a scrubbed sudo) the boards still go to the
    // account's own home, never to /.local/share.
    void userDataFolderWithoutHome_data()
    {
        QTest::addColumn<bool>("homeSet");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QString>("xdg");      // "@" stands for the scratch folder
        QTest::addColumn<QString>("expected"); // "~" stands for the account's home, "@" as above
        QTest::newRow("HOME unset") << false << QString() << false << QString() << "~/.local/share/krelvo";
        QTest::newRow("HOME empty") << true << QString() << false << QString() << "~/.local/share/krelvo";
        QTest::newRow("HOME relative") << true << "home" << false << QString() << "~/.local/share/krelvo";
        QTest::newRow("HOME unset, XDG_DATA_HOME relative") << false << QString() << true << "rel"
                                                            << "~/.local/share/krelvo";
        QTest::newRow("HOME unset, XDG_DATA_HOME absolute") << false << QString() << true << "@/xdg"
                                                            << "@/xdg/krelvo";
    }
    void userDataFolderWithoutHome()
    {
        QFETCH(bool, homeSet);
        QFETCH(QString, home);
        QFETCH(bool, xdgSet);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        const QString account = accountHome();
        if (account.isEmpty() || !account.startsWith(QLatin1Char('/'))
            || QDir::cleanPath(account) == QStringLiteral("/"))
            QSKIP("this account has no home of its own in the password database");
        QTemporaryDir scratch;
        const QString at = scratch.path();
        ScopedEnv homeVar("HOME", setOrUnset(homeSet, home));
        ScopedEnv data("XDG_DATA_HOME", setOrUnset(xdgSet, QString(xdg).replace(QLatin1Char('@'), at)));
        QCOMPARE(::homeFolder(), account);
        QCOMPARE(::userDataFolder(),
                 QDir::cleanPath(QString(expected).replace(QLatin1Char('~'), account).replace(QLatin1Char('@'), at)));
    }
    void userDataFolder()
    {
        QFETCH(bool, xdgSet);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QTemporaryDir scratch;
        const QString at = scratch.path();
        ScopedEnv home("HOME", (at + QStringLiteral("/home")).toLocal8Bit());
        ScopedEnv data("XDG_DATA_HOME", setOrUnset(xdgSet, QString(xdg).replace(QLatin1Char('@'), at)));
        QCOMPARE(::userDataFolder(), QString(expected).replace(QLatin1Char('@'), at));
    }

    // The board kept across runs lives in the user's state folder, by the same rules.
    void userStateFolder_data()
    {
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QString>("xdg");      // "@" stands for the scratch folder
        QTest::addColumn<QString>("expected"); // "@" likewise
        QTest::newRow("unset") << false << QString() << "@/home/.local/state/krelvo/";
        QTest::newRow("empty") << true << QString() << "@/home/.local/state/krelvo/";
        QTest::newRow("absolute") << true << "@/xdg/"
                                  << "@/xdg/krelvo/";
        QTest::newRow("relative is ignored") << true << "rel/state"
                                             << "@/home/.local/state/krelvo/";
    }
    void userStateFolder()
    {
        QFETCH(bool, xdgSet);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QTemporaryDir scratch;
        const QString at = scratch.path();
        ScopedEnv home("HOME", (at + QStringLiteral("/home")).toLocal8Bit());
        ScopedEnv state("XDG_STATE_HOME", setOrUnset(xdgSet, QString(xdg).replace(QLatin1Char('@'), at)));
        QCOMPARE(::userStateFolder(), QString(expected).replace(QLatin1Char('@'), at));
    }

    // A library folder the settings name replaces the run's own, until it is taken back.
    void libraryFolderTheSettingsName()
    {
        const QString usual = runFolders().library;
        QCOMPARE(::libraryFolder(), usual);
        setLibraryFolder(QStringLiteral("/srv/class-3"));
        QCOMPARE(::libraryFolder(), QStringLiteral("/srv/class-3/"));
        setLibraryFolder(QStringLiteral("/srv/class-4/"));
        QCOMPARE(::libraryFolder(), QStringLiteral("/srv/class-4/"));
        setLibraryFolder(QString());
        QCOMPARE(::libraryFolder(), usual);
    }

    // A fresh account has no ~/.local/share yet: opening the library dialog makes the whole path.
    void libraryFolderMadeWithItsParents()
    {
        QTemporaryDir scratch;
        BoardStub host;
        host.mode = TFileMode::Save;
        const QString folder = scratch.filePath(QStringLiteral("home/.local/share/krelvo/users/"));
        TfrmFiles dlg(host, folder);
        dlg.FormShow();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(dlg.lstFiles->count(), 0);
    }

    // What the dialog makes for the library is its owner's alone (0700, the XDG rule for folders a
    // program creates), so another account cannot read a child's boards; what was there keeps its
    // mode.
    void libraryFoldersAreMadeForTheOwnerAlone()
    {
        Umask mask(022);
        QTemporaryDir scratch;
        const QString home = scratch.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0751), 0);
        BoardStub host;
        host.mode = TFileMode::Save;
        TfrmFiles dlg(host, home + QStringLiteral("/.local/share/krelvo/users/"));
        dlg.FormShow();
        for (const char* made : {"/.local", "/.local/share", "/.local/share/krelvo", "/.local/share/krelvo/users"})
            QCOMPARE(modeOf(home + QLatin1String(made)), 0700);
        QCOMPARE(modeOf(home), 0751);
        dlg.hide();

        // Folders that are there already, the library's own among them, keep their modes.
        const QString shared = scratch.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared + QStringLiteral("/users")));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0775), 0);
        QCOMPARE(::chmod(QFile::encodeName(shared + QStringLiteral("/users")).constData(), 0755), 0);
        TfrmFiles again(host, shared + QStringLiteral("/users/"));
        again.FormShow();
        QCOMPARE(modeOf(shared), 0775);
        QCOMPARE(modeOf(shared + QStringLiteral("/users")), 0755);
        again.hide();

        // A portable copy's users/ beside the program is made the same way.
        const QString portable = scratch.filePath(QStringLiteral("portable"));
        QVERIFY(QDir().mkpath(portable));
        TfrmFiles beside(host, portable + QStringLiteral("/users/"));
        beside.FormShow();
        QCOMPARE(modeOf(portable + QStringLiteral("/users")), 0700);
        QCOMPARE(modeOf(portable), 0755);
        beside.hide();
    }

    // The export dialog opens in the pictures folder (home without one), never where the program
    // was started; then in the folder of the last export of this run while that folder is there.
    void exportStartsInPicturesThenLastExport()
    {
        WorkDir wd;
        QTemporaryDir scratch;
        const QString home = scratch.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        ScopedEnv homeVar("HOME", home.toLocal8Bit());
        ScopedEnv config("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());
        TfrmMain w;
        QVERIFY(w.FormCreate());

        QCOMPARE(exportDialogFolder(w), home);
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Pictures")));
        QCOMPARE(exportDialogFolder(w), home + QStringLiteral("/Pictures"));
        // The user's own pictures folder, as xdg-user-dirs names it.
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Bilder")));
        {
            QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("config"))));
            QFile dirs(scratch.filePath(QStringLiteral("config/user-dirs.dirs")));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
        }
        QCOMPARE(exportDialogFolder(w), home + QStringLiteral("/Bilder"));

        const QString out = scratch.filePath(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(out));
        exportDialogFolder(w, out + QStringLiteral("/board.bmp"));
        QVERIFY(QFileInfo(out + QStringLiteral("/board.bmp")).isFile());
        QCOMPARE(exportDialogFolder(w), out);
        QCOMPARE(exportDialogFolder(w), out);
        QVERIFY(QDir(out).removeRecursively());
        QCOMPARE(exportDialogFolder(w), home + QStringLiteral("/Bilder"));
        QVERIFY(exportDialogFolder(w) != wd.path());
    }
};

QTEST_MAIN(TestFolders)
#include "test_folders.moc"
