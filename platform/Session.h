// What the program settles with the desktop session before its first window: its name and app id,
// the answers to --help and --version, and a plain one-line refusal when there is no display.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace session {

// The reverse-DNS id shared by the desktop entry, the AppStream metainfo, the icons and, on
// Wayland, the window's app id.
QString appId();
QString version();

// Names the application: "krelvo", which also names its folder in the user's data folder and the
// class of its X11 windows; the version; and the desktop entry the windows belong to.
void setUpIdentity();

// The text of `krelvo --help` and `krelvo --version` (a QCoreApplication must exist), in the
// language installed (platform/Language.h).
QString helpText();
QString versionText();

// --help or --version anywhere on the command line: prints the answer in the language `language`
// chooses ("ja", "en" or "auto", as i18n::install takes it) and returns the exit status, without
// needing a display. Otherwise nothing.
std::optional<int> answerCommandLine(int argc, char** argv, const QString& language = QStringLiteral("auto"));

// Before the application object exists, so without a display: the first option that is neither
// Krelvo's nor one Qt takes itself (the value after one of Qt's skipped) is refused with one line
// naming it, and the exit status 2 is returned; so is an option of Krelvo's that takes a value
// and has none. Otherwise nothing; Qt's options are left to Qt.
std::optional<int> refuseUnknownOptionsEarly(int argc, char** argv);
// Once the application object has taken the options that are Qt's own (-platform, -display,
// -style, ...) out of argv: the first option left that Krelvo does not know is refused with one line
// naming it and pointing to --help, and the exit status 2 is returned. Otherwise nothing.
std::optional<int> refuseUnknownOptions(int argc, char** argv);

// From now on SIGTERM runs `then` on the application's thread, from its event loop, instead of
// ending the process at once: the program can end as if its window were closed. A core application
// must exist.
void onTermination(std::function<void()> then);

// The line refusing --library or --lang given without a value.
QString missingValueText(const QByteArray& option);

// The line naming an unknown option; bytes that are not printable are shown as \xNN. It and the
// line below speak the installed language, or before one is installed the environment's.
QString unknownOptionText(const QByteArray& option);

// The first line printed when no display can be reached.
QString noDisplayText();

// While the application object is being created, Qt's messages are held back; if Qt then finds no
// display it could use, the program prints noDisplayText(), then what Qt said on the way there (which
// display it tried and why it failed, one message a line, control characters shown as \xNN)
// instead of Qt's advice to reinstall, and exits with status 1. After a successful start the held
// messages are passed on as they came.
void holdStartupMessages();
void releaseStartupMessages();

} // namespace session
