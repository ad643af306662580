// What a school or a user sets for Krelvo: a system-wide INI file an administrator rolls out, the
// user's own, and the command line, each later one winning unless the system file locks its keys.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace settings {

enum class Language { Auto, Japanese, English };

// Everything a settings source can set, with the defaults that hold when nothing sets it.
struct Settings {
    QString library; // the board library folder, ending in '/'; empty: the usual one (Paths.h)
    bool sound = true;
    int volume = 100; // percent of the chalk sound as shipped
    bool fullScreen = false;
    bool kiosk = false;
    bool keepBoard = false;
    int touchHoldMs = 500;
    Language language = Language::Auto;
};

// A settings file larger than this is no settings file: it is not read at all. Every key with a
// long path fits many times over.
constexpr qint64 maxFileBytes = 64 * 1024;
// A value longer than this is refused: no path or number needs more.
constexpr int maxValueBytes = 4096;
constexpr int minVolume = 0, maxVolume = 100;
// Shorter than a tap, or longer than anyone holds a finger still, is no hold.
constexpr int minTouchHoldMs = 50, maxTouchHoldMs = 5000;

// The setting's word for a language: "auto", "ja" or "en".
QString languageName(Language language);

// Where the settings files are looked for.
struct Files {
    QStringList system; // most important first, as $XDG_CONFIG_DIRS lists them
    QString user;
};

// $XDG_CONFIG_DIRS (default /etc/xdg), each + "/krelvo/krelvo.conf", and $XDG_CONFIG_HOME (default
// ~/.config) + "/krelvo/krelvo.conf". Relative folders in either are ignored, as the XDG rules say.
Files configFiles();

// The settings and the lines the problems found on the way gave, one a problem, each ready for
// standard error without its line break.
struct Read {
    Settings settings;
    QStringList problems;
};

// Reads the system files (the least important first), then the user's file, then `args` (the
// command line without the program's name, Qt's own options already taken out or not: the options
// below are told apart from them). A later source wins. A system file with lock=true makes the
// user's file ignored and every option for a key that file sets. A missing file is no problem; an
// unreadable file, an unknown key, a key given twice in one file (the last one counts) and a value
// that cannot be used each give one line, and the default (or what an earlier source set) stands.
Read read(const Files& files, const QStringList& args);

// Krelvo's own options, which take their value from the next argument or after '='.
bool optionTakesValue(const char* arg);
// Krelvo's own options without a value.
bool isFlagOption(const char* arg);
// --library or --lang as the last argument, or with "=" and nothing after it: the option missing
// its value, else nothing.
std::optional<QByteArray> optionMissingValue(int argc, char** argv);

// Bytes from outside as a terminal may show them: control characters, backslashes and bytes that
// are not UTF-8 as \xNN, cut to `maxChars` characters with "..." after.
QString shown(const QByteArray& bytes, int maxChars = 80);

} // namespace settings
