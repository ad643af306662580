// Krelvo's entry: the application, the main window, the board library dialog, the loop.
#include "app/ui/Unit_MainWindow.h"
#include "platform/Language.h"
#include "platform/Paths.h"
#include "platform/Scaling.h"
#include "platform/Session.h"
#include "platform/Settings.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    // Packagers and users ask these without a display.
    if (const auto answered = session::answerCommandLine(argc, argv))
        return *answered;
    // An option Krelvo does not know is refused as such, with or without a display.
    if (const auto refused = session::refuseUnknownOptionsEarly(argc, argv))
        return *refused;

    // With no session bus to be found, libdbus "autolaunches" one by forking a helper while it
    // holds a lock of its own. The sound's start-up (on its own thread) and Qt's accessibility
    // bridge (on this thread, inside show()) both reach for the bus, and such a fork from a
    // threaded process can hang for good, the GUI thread with it. No bus address, no fork.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && !QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    // The board is a bitmap shown pixel for pixel: at a fractional scale (150 %) some board pixels
    // would come out one screen pixel wide and others two, and Qt would round the parts the window
    // sends to device pixels inward, leaving stale pixels at their edges. So every factor is whole,
    // the desktop's rounded half up as Qt rounds it, and the hand-set ones here alike; the logical
    // DPI stays at its base, so the style's margins are those of 100 % scaled by the whole factor.
    scaling::setUpWholeScales();

    // Qt takes its own options out of the argument list; a second start needs them again.
    int qtArgc = argc;
    std::vector<char*> qtArgv(argv, argv + argc + 1);
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    session::holdStartupMessages();
    auto app = std::make_unique<QApplication>(qtArgc, qtArgv.data());
    session::releaseStartupMessages();
    // A screen too small for the window at the desktop's scale takes the largest whole one that
    // fits; Qt reads its factor only as it starts, so it starts again with it, before any window.
    if (const auto factor = scaling::fittingScaleFactor(QSize(ClientWidth, ClientHeight))) {
        app.reset();
        qputenv("QT_SCALE_FACTOR", *factor);
        if (!startupId.isEmpty())
            qputenv("DESKTOP_STARTUP_ID", startupId);
        qtArgc = argc;
        qtArgv.assign(argv, argv + argc + 1);
        session::holdStartupMessages();
        app = std::make_unique<QApplication>(qtArgc, qtArgv.data());
        session::releaseStartupMessages();
    }
    session::setUpIdentity();
    // The system's settings file, the user's, then the options Qt left: each problem gets a line
    // and the rest holds.
    QStringList args;
    for (int i = 1; i < qtArgc; ++i)
        args.append(QString::fromLocal8Bit(qtArgv[size_t(i)]));
    const settings::Read configured = settings::read(settings::configFiles(), args);
    const settings::Settings& chosen = configured.settings;
    // Japanese, or English where the settings or the desktop's languages ask for it; Qt's own
    // texts (the export dialog's labels and buttons) follow.
    const i18n::Language spoken = i18n::install(*app, settings::languageName(chosen.language));
    if (const auto refused = session::refuseUnknownOptions(qtArgc, qtArgv.data()))
        return *refused;
    // The problems' lines were made before the translators were in place, in the desktop's
    // language; when the settings chose another, they are made again in it.
    const QStringList problems
        = spoken == i18n::chooseLanguage(QStringLiteral("auto"), i18n::LocaleEnvironment::current())
        ? configured.problems
        : settings::read(settings::configFiles(), args).problems;
    for (const QString& line : problems)
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    setLibraryFolder(chosen.library);

    setUpProgramFont();

    const int status = [&] {
        TfrmMain frmMain;
        frmMain.useSettings(chosen);
        if (!frmMain.FormCreate())
            return 1;
        frmMain.setFullScreen(chosen.fullScreen || chosen.kiosk);
        // A board to keep is kept when the session or an administrator ends the program too.
        if (chosen.keepBoard)
            session::onTermination([&frmMain] { frmMain.close(); });
        frmMain.show();
        return app->exec();
    }();
    // A sound server that does not answer can hold the sound's thread inside its library for half
    // a minute or for ever; closing the window did not wait for it. The process ends now, without
    // the libraries' exit handlers, which would free what that thread is still using.
    if (ChalkSound::keepersLeftBehind() > 0) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
