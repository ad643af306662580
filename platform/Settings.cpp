// Reads the settings files and the command line into one Settings.
//
// The files are INI files as QSettings writes them (keys at the top or under [General], "key=value",
// ";" and "#" comments, a value in double quotes), but they are parsed here from bytes read with a
// bound: QSettings opens the path itself, which waits for ever on a pipe and reads a file of any
// size, and it turns "@Variant(...)" values into objects decoded from binary data.
#include "platform/Settings.h"

#include "platform/Language.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace settings {

namespace {

// More problems than this in one file are summed up in one last line: a file of garbage says so
// once rather than filling the terminal.
constexpr int maxProblemsPerFile = 10;

const char libraryKey[] = "library";
const char soundKey[] = "sound";
const char volumeKey[] = "volume";
const char fullScreenKey[] = "fullscreen";
const char kioskKey[] = "kiosk";
const char keepBoardKey[] = "keep-board";
const char touchHoldKey[] = "touch-hold-ms";
const char languageKey[] = "language";
const char lockKey[] = "lock";

constexpr const char* knownKeys[]
    = {libraryKey, kioskKey, soundKey, volumeKey, fullScreenKey, keepBoardKey, touchHoldKey, languageKey, lockKey};

// The command line's options, each with the key it sets and, for a flag, the value it gives.
struct Option {
    const char* name;
    const char* key;
    const char* flagValue; // nullptr: the option takes a value
};
constexpr Option options[] = {
    {"--library", libraryKey, nullptr}, {"--no-sound", soundKey, "false"},      {"--fullscreen", fullScreenKey, "true"},
    {"--kiosk", kioskKey, "true"},      {"--keep-board", keepBoardKey, "true"}, {"--lang", languageKey, nullptr},
};

std::optional<bool> boolValue(const QByteArray& v)
{
    const QByteArray l = v.toLower();
    if (l == "true" || l == "on" || l == "yes" || l == "1")
        return true;
    if (l == "false" || l == "off" || l == "no" || l == "0")
        return false;
    return std::nullopt;
}

// Decimal digits only, within [low, high].
std::optional<int> intValue(const QByteArray& v, int low, int high)
{
    if (v.isEmpty() || v.size() > 9)
        return std::nullopt;
    for (const char c : v)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int n = v.toInt();
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

std::optional<QString> utf8(const QByteArray& v)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(v);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Sets `key` in `s` from `value`; false when the value cannot be used (`s` is left as it was).
// `base` is the folder a relative library path is taken from; empty: a relative path is refused.
bool apply(Settings& s, const QByteArray& key, const QByteArray& value, const QString& base)
{
    if (value.size() > maxValueBytes)
        return false;
    if (key == libraryKey) {
        const auto text = utf8(value);
        if (!text || text->isEmpty() || text->contains(QChar(0)))
            return false;
        QString path = *text;
        if (QDir::isRelativePath(path)) {
            if (base.isEmpty())
                return false;
            path = base + QLatin1Char('/') + path;
        }
        // The folder may be a link: whoever set the program up chose where the boards live.
        if (!QFileInfo(path).isDir())
            return false;
        path = QDir::cleanPath(path);
        s.library = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        return true;
    }
    if (key == volumeKey || key == touchHoldKey) {
        const bool volume = key == volumeKey;
        const auto n = volume ? intValue(value, minVolume, maxVolume) : intValue(value, minTouchHoldMs, maxTouchHoldMs);
        if (!n)
            return false;
        (volume ? s.volume : s.touchHoldMs) = *n;
        return true;
    }
    if (key == languageKey) {
        const QByteArray l = value.toLower();
        if (l == "auto")
            s.language = Language::Auto;
        else if (l == "ja")
            s.language = Language::Japanese;
        else if (l == "en")
            s.language = Language::English;
        else
            return false;
        return true;
    }
    const auto b = boolValue(value);
    if (!b)
        return false;
    if (key == soundKey)
        s.sound = *b;
    else if (key == fullScreenKey)
        s.fullScreen = *b;
    else if (key == kioskKey)
        s.kiosk = *b;
    else if (key == keepBoardKey)
        s.keepBoard = *b;
    // lock is read by the caller; its value only has to be a truth value.
    return true;
}

bool knownKey(const QByteArray& key)
{
    for (const char* k : knownKeys)
        if (key == k)
            return true;
    return false;
}

// A file's path as the lines name it.
QString named(const QString& path)
{
    return shown(QFile::encodeName(path), 200);
}

// A problem's line (a literal marked with QT_TRANSLATE_NOOP) in the language spoken: the settings are
// read before the translators are installed, as they choose the language.
QString said(const char* source)
{
    return i18n::translateEarly("Settings", source);
}

// One file's keys, each once with its last value, in the order they first came.
struct FileEntries {
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    bool read = false;
};

// Collects the problems of one file, up to the bound.
class Problems {
public:
    Problems(QStringList& out, const QString& file) : out_(out), file_(file) {}
    void add(const QString& line)
    {
        if (count_ < maxProblemsPerFile)
            out_.append(line);
        else if (count_ == maxProblemsPerFile)
            out_.append(said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」にはほかにも問題があります。"))
                            .arg(file_));
        ++count_;
    }

private:
    QStringList& out_;
    QString file_;
    int count_ = 0;
};

// Reads and parses the file at `path`. A file that is not there gives nothing and no line.
FileEntries readFile(const QString& path, QStringList& problems)
{
    FileEntries result;
    const QByteArray encoded = QFile::encodeName(path);
    const QString name = named(path);
    // A settings file may be a link (an administrator's /etc often is); a link to nothing is a
    // mistake worth a line, no file at all is the usual case.
    if (entryKind(encoded) == EntryKind::Missing)
        return result;
    Problems report(problems, name);
    OpenedFile opened = openRegularFile(encoded, Links::Follow);
    if (opened.outcome == OpenedFile::NotThere) {
        report.add(
            said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」はふつうのファイルではないので読みません。"))
                .arg(name));
        return result;
    }
    struct stat st {};
    if (opened.outcome != OpenedFile::Opened || ::fstat(opened.handle.fd(), &st) != 0) {
        report.add(said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」を読めません。")).arg(name));
        return result;
    }
    if (st.st_size > maxFileBytes) {
        report.add(
            said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」は大きすぎるので読みません。")).arg(name));
        return result;
    }
    const std::optional<QByteArray> bytes = readWholeFile(opened.handle.fd(), maxFileBytes);
    if (!bytes) {
        report.add(said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」を読めません。")).arg(name));
        return result;
    }
    result.read = true;

    QByteArray text = *bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    bool inGeneral = true;
    bool malformedSaid = false;
    std::vector<QByteArray> doubled;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            const QByteArray section = line.mid(1, line.size() - 2).trimmed();
            inGeneral = section == "General";
            if (!inGeneral)
                report.add(
                    said(QT_TRANSLATE_NOOP(
                             "Settings", "krelvo: 設定ファイル「%1」の [%2] は知らない節なので、その中は無視します。"))
                        .arg(name, shown(section)));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) {
            if (!malformedSaid)
                report.add(said(QT_TRANSLATE_NOOP(
                                    "Settings",
                                    "krelvo: 設定ファイル「%1」の %2 行目は「名前=値」の形ではないので無視します。"))
                               .arg(name)
                               .arg(i + 1));
            malformedSaid = true;
            continue;
        }
        if (!inGeneral)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (!knownKey(key)) {
            report.add(
                said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」の %2 は知らない項目なので無視します。"))
                    .arg(name, shown(key)));
            continue;
        }
        bool seen = false;
        for (auto& [k, v] : result.entries) {
            if (k == key) {
                v = value;
                seen = true;
            }
        }
        if (!seen) {
            result.entries.emplace_back(key, value);
        } else if (std::find(doubled.begin(), doubled.end(), key) == doubled.end()) {
            doubled.push_back(key);
            report.add(
                said(QT_TRANSLATE_NOOP("Settings",
                                       "krelvo: 設定ファイル「%1」に %2 が二つ以上あります。最後のものを使います。"))
                    .arg(name, QString::fromLatin1(key)));
        }
    }
    return result;
}

QString badValueLine(const QString& file, const QByteArray& key, const QByteArray& value)
{
    return said(QT_TRANSLATE_NOOP("Settings", "krelvo: 設定ファイル「%1」の %2 の値「%3」は使えないので無視します。"))
        .arg(file, QString::fromLatin1(key), shown(value));
}

} // namespace

Files configFiles()
{
    Files f;
    const QString tail = QStringLiteral("/krelvo/krelvo.conf");
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/')))
            f.system.append(QDir::cleanPath(dir) + tail);
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!home.startsWith(QLatin1Char('/')))
        home = homeFolder() + QStringLiteral("/.config");
    f.user = QDir::cleanPath(home) + tail;
    return f;
}

Read read(const Files& files, const QStringList& args)
{
    Read r;
    // The keys the locking system files set, and the first of those files, which the lines name.
    std::vector<QByteArray> locked;
    QString lockedBy;
    for (qsizetype i = files.system.size() - 1; i >= 0; --i) {
        const QString name = named(files.system[i]);
        const FileEntries file = readFile(files.system[i], r.problems);
        bool locks = false;
        for (const auto& [key, value] : file.entries) {
            if (key == lockKey) {
                const auto b = boolValue(value);
                if (!b)
                    r.problems.append(badValueLine(name, key, value));
                locks = b.value_or(false);
            } else if (!apply(r.settings, key, value, QString())) {
                r.problems.append(badValueLine(name, key, value));
            }
        }
        if (locks) {
            for (const auto& entry : file.entries)
                if (entry.first != lockKey)
                    locked.push_back(entry.first);
            if (lockedBy.isEmpty() || i == 0)
                lockedBy = name;
        }
    }

    if (!files.user.isEmpty()) {
        const QString name = named(files.user);
        if (!lockedBy.isEmpty()) {
            if (entryKind(QFile::encodeName(files.user)) != EntryKind::Missing)
                r.problems.append(
                    said(QT_TRANSLATE_NOOP("Settings",
                                           "krelvo: 設定ファイル「%1」は「%2」で固定されているので読みません。"))
                        .arg(name, lockedBy));
        } else {
            const FileEntries file = readFile(files.user, r.problems);
            for (const auto& [key, value] : file.entries) {
                if (key == lockKey)
                    r.problems.append(
                        said(QT_TRANSLATE_NOOP(
                                 "Settings",
                                 "krelvo: 設定ファイル「%1」の lock はシステムの設定ファイルでだけ使えます。"))
                            .arg(name));
                else if (!apply(r.settings, key, value, QString()))
                    r.problems.append(badValueLine(name, key, value));
            }
        }
    }

    const QString here = QDir::currentPath();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray arg = args[i].toUtf8();
        for (const Option& o : options) {
            const qsizetype length = qsizetype(std::strlen(o.name));
            QByteArray value;
            if (arg == o.name) {
                if (o.flagValue)
                    value = o.flagValue;
                else if (i + 1 < args.size())
                    value = args[++i].toUtf8();
                else
                    break;
            } else if (!o.flagValue && arg.startsWith(o.name) && arg.size() > length && arg[length] == '=') {
                value = arg.mid(length + 1);
            } else {
                continue;
            }
            if (std::find(locked.begin(), locked.end(), QByteArray(o.key)) != locked.end())
                r.problems.append(
                    said(QT_TRANSLATE_NOOP(
                             "Settings", "krelvo: オプション %1 は設定ファイル「%2」で固定されているので無視します。"))
                        .arg(QString::fromLatin1(o.name), lockedBy));
            else if (!apply(r.settings, o.key, value, here))
                r.problems.append(
                    said(QT_TRANSLATE_NOOP("Settings", "krelvo: オプション %1 の値「%2」は使えないので無視します。"))
                        .arg(QString::fromLatin1(o.name), shown(value)));
            break;
        }
    }
    return r;
}

bool optionTakesValue(const char* arg)
{
    for (const Option& o : options)
        if (!o.flagValue && std::strcmp(arg, o.name) == 0)
            return true;
    return false;
}

bool isFlagOption(const char* arg)
{
    for (const Option& o : options) {
        if (o.flagValue && std::strcmp(arg, o.name) == 0)
            return true;
        // --library=DIR and --lang=en carry their value.
        const size_t length = std::strlen(o.name);
        if (!o.flagValue && std::strncmp(arg, o.name, length) == 0 && arg[length] == '=' && arg[length + 1] != '\0')
            return true;
    }
    return false;
}

std::optional<QByteArray> optionMissingValue(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (optionTakesValue(argv[i])) {
            if (i + 1 == argc)
                return QByteArray(argv[i]);
            ++i;
            continue;
        }
        for (const Option& o : options) {
            const size_t length = std::strlen(o.name);
            if (!o.flagValue && std::strncmp(argv[i], o.name, length) == 0 && argv[i][length] == '='
                && argv[i][length + 1] == '\0')
                return QByteArray(o.name);
        }
    }
    return std::nullopt;
}

QString shown(const QByteArray& bytes, int maxChars)
{
    QString out;
    int chars = 0;
    qsizetype i = 0;
    while (i < bytes.size() && chars < maxChars) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        // The length of the UTF-8 sequence this byte starts, 0 when it starts none.
        const int length = u < 0x80 ? 1 : (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 1) {
            if (u < 0x20 || u == 0x7f || u == '\\')
                out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                out += QLatin1Char(char(u));
            ++i;
        } else {
            // A fresh decoder each time: one that met an error keeps saying so.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString c = length > 0 && i + length <= bytes.size() ? decoder(bytes.mid(i, length)) : QString();
            const bool printable = !decoder.hasError() && !c.isEmpty() && !c.contains(QChar::ReplacementCharacter)
                && c.at(0).category() != QChar::Other_Control && c.at(0).category() != QChar::Other_Format;
            if (!printable) {
                // Also a C1 control or a direction mark, which could act on the terminal or the line.
                const int n = length > 0 && i + length <= bytes.size() && !decoder.hasError() ? length : 1;
                for (int k = 0; k < n; ++k)
                    out += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(bytes[i + k]), 2, 16,
                                                       QLatin1Char('0'));
                i += n;
            } else {
                out += c;
                i += length;
            }
        }
        ++chars;
    }
    if (i < bytes.size())
        out += QStringLiteral("...");
    return out;
}

QString languageName(Language language)
{
    switch (language) {
    case Language::Japanese:
        return QStringLiteral("ja");
    case Language::English:
        return QStringLiteral("en");
    case Language::Auto:
        break;
    }
    return QStringLiteral("auto");
}

} // namespace settings
