// Krelvo's entry: the application, the main window, the board library dialog, the loop.
#include "app/ui/Unit_MainWindow.h"
#include "platform/Session.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    // Packagers and users ask these without a display.
    if (const auto answered = session::answerCommandLine(argc, argv))
        return *answered;

    // With no session bus to be found, libdbus "autolaunches" one by forking a helper while it
    // holds a lock of its own. The sound's start-up (on its own thread) and Qt's accessibility
    // bridge (on this thread, inside show()) both reach for the bus, and such a fork from a
    // threaded process can hang for good, the GUI thread with it. No bus address, no fork.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && !QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus")))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    // The board is a bitmap shown pixel for pixel: at a fractional scale (150 %) some board pixels
    // would come out one screen pixel wide and others two. Whole factors keep every pixel alike;
    // halfway goes down, so the fixed window still fits the small screens that run at 150 %.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);

    session::holdStartupMessages();
    QApplication app(argc, argv);
    session::releaseStartupMessages();
    session::setUpIdentity();
    if (const auto refused = session::refuseUnknownOptions(argc, argv))
        return *refused;

    // Qt's own texts (the export dialog's labels and buttons) speak Japanese like the rest.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    setUpProgramFont();

    TfrmMain frmMain;
    if (!frmMain.FormCreate())
        return 1;
    frmMain.show();
    return app.exec();
}
