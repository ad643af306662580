// Identity, command-line answers and the start-up message guard.
#include "platform/Session.h"

#include "platform/Language.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef KRELVO_APP_ID
#error "KRELVO_APP_ID is set by the build"
#endif
#ifndef KRELVO_VERSION
#error "KRELVO_VERSION is set by the build"
#endif

namespace session {

QString appId()
{
    return QStringLiteral(KRELVO_APP_ID);
}

QString version()
{
    return QStringLiteral(KRELVO_VERSION);
}

void setUpIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("krelvo"));
    QCoreApplication::setApplicationVersion(version());
    // No display name: Qt would append it to every window title that does not end with it.
    QGuiApplication::setDesktopFileName(appId());
}

QString helpText()
{
    const ProgramFolders f = runFolders();
    const settings::Files files = settings::configFiles();
    const QString library = libraryFolder();
    return QCoreApplication::translate(
               "Session",
               "使い方: krelvo [--fullscreen] [--kiosk] [--no-sound] [--keep-board] [--library フォルダー]\n"
               "              [--lang ja|en|auto] [--help | --version]\n"
               "\n"
               "Krelvo は黒板をシミュレートするソフトです。下のチョーク受けでチョークか黒板消しを選び、\n"
               "左ボタンで書いたり消したり、右ボタンで指でこすったりします。右下のメニューボタンから、\n"
               "全部消す・日付を書く・黒板の読み込みと書き出し・BMP ファイルへのエクスポートができます。\n"
               "\n"
               "  --fullscreen         画面全体に黒板を表示します（Esc で窓に戻り、F11 で切り替えます）\n"
               "  --kiosk              画面全体に表示したままにします（Esc と F11 では戻りません。\n"
               "                       メニューに終了とエクスポートはありません）\n"
               "  --no-sound           チョークの音を出しません\n"
               "  --keep-board         終わるときの黒板を残して、次に起動したときにまた表示します\n"
               "  --library フォルダー 黒板の保存先をこのフォルダーにします\n"
               "  --lang ja|en|auto    表示の言葉を選びます（auto はデスクトップの言葉に合わせます）\n"
               "  --help               この説明を表示して終了します\n"
               "  --version            バージョンを表示して終了します\n"
               "\n"
               "絵のファイル: %1\n"
               "チョークの音: 起動したときの作業フォルダーの "
               "start0.wav、なければ絵のファイルと同じフォルダーの start0.wav\n"
               "黒板の保存先: %2\n"
               "残しておく黒板: %3\n"
               "設定ファイル: %4（システム全体）、%5（ユーザー）\n"
               "  library=フォルダー  sound=true|false  volume=0〜100  fullscreen=true|false\n"
               "  kiosk=true|false  keep-board=true|false  touch-hold-ms=%6〜%7  language=ja|en|auto\n"
               "  lock=true（システム全体の設定ファイルだけ: ユーザーの設定ファイルと、\n"
               "  このファイルにあるキーのオプションを使わなくします）\n")
        .arg(f.assets, library, userStateFolder() + QStringLiteral("board.bmp"),
             files.system.isEmpty() ? QString() : files.system.constFirst(), files.user,
             QString::number(settings::minTouchHoldMs), QString::number(settings::maxTouchHoldMs));
}

QString versionText()
{
    return QStringLiteral("Krelvo %1\n").arg(version());
}

std::optional<int> answerCommandLine(int argc, char** argv, const QString& language)
{
    bool help = false, showVersion = false;
    for (int i = 1; i < argc; ++i) {
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        showVersion = showVersion || std::strcmp(argv[i], "--version") == 0;
    }
    if (!help && !showVersion)
        return std::nullopt;
    // A core application only: it tells the executable's folder and needs no display.
    QCoreApplication app(argc, argv);
    setUpIdentity();
    // The settings choose the library --help names, and the language it speaks unless the caller
    // chose one; their problems are told on a run.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const settings::Settings chosen = settings::read(settings::configFiles(), args).settings;
    if (help)
        setLibraryFolder(chosen.library);
    i18n::install(app, language == QStringLiteral("auto") ? settings::languageName(chosen.language) : language);
    const QByteArray text = (help ? helpText() : versionText()).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

QString unknownOptionText(const QByteArray& option)
{
    // Shown on a terminal: a control character in it must not act on the terminal.
    QByteArray shown;
    for (const char c : option) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\')
            shown += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            shown += c;
    }
    QString text = QString::fromUtf8(shown);
    // Bytes that are not UTF-8 come out as U+FFFD: show those bytes by number too.
    if (text.contains(QChar::ReplacementCharacter)) {
        text.clear();
        for (const char c : shown) {
            const auto u = static_cast<unsigned char>(c);
            text += u < 0x80 ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        }
    }
    return i18n::translateEarly(
               "Session",
               QT_TRANSLATE_NOOP("Session",
                                 "krelvo: 不明なオプション「%1」です。使い方は krelvo --help で表示されます。"))
        .arg(text);
}

namespace {

// What Qt 6 takes out of the command line itself (the application, its GUI and widget parts, and
// the X11 platform), each with whether the next argument is its value. Qt reads each with one dash
// or two.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"-platform", true},        {"-platformpluginpath", true},
    {"-platformtheme", true},   {"-plugin", true},
    {"-qwindowgeometry", true}, {"-geometry", true},
    {"-qwindowtitle", true},    {"-title", true},
    {"-qwindowicon", true},     {"-icon", true},
    {"-session", true},         {"-style", true},
    {"-stylesheet", true},      {"-qmljsdebugger", true},
    {"-display", true},         {"-name", true},
    {"-visual", true},          {"-reverse", false},
    {"-testability", false},    {"-widgetcount", false},
    {"-qdebug", false},         {"-qdevel", false},
    {"-nograb", false},         {"-dograb", false},
};
// Options Qt takes with their value after "=".
constexpr const char* qtOptionPrefixes[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

const QtOption* qtOption(const char* arg)
{
    const char* one = std::strncmp(arg, "--", 2) == 0 ? arg + 1 : arg;
    for (const QtOption& o : qtOptions)
        if (std::strcmp(one, o.name) == 0)
            return &o;
    static constexpr QtOption valueAfterEquals{"", false};
    for (const char* prefix : qtOptionPrefixes)
        if (std::strncmp(one, prefix, std::strlen(prefix)) == 0)
            return &valueAfterEquals;
    return nullptr;
}

// Says `line` on standard error and gives the status of a refused command line.
int refuseWith(const std::function<QString()>& line)
{
    // Refused before the application is made: a core one (no display needed) finds the
    // translations, for the line to speak the desktop's language.
    int argc = 1;
    char name[] = "krelvo";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> core;
    if (!QCoreApplication::instance())
        core = std::make_unique<QCoreApplication>(argc, argv);
    const QByteArray bytes = line().toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return 2;
}

int refuse(const char* option)
{
    return refuseWith([option] { return unknownOptionText(QByteArray(option)); });
}

int refuseMissingValue(const QByteArray& option)
{
    return refuseWith([&option] { return missingValueText(option); });
}

} // namespace

QString missingValueText(const QByteArray& option)
{
    return i18n::translateEarly(
               "Session",
               QT_TRANSLATE_NOOP("Session",
                                 "krelvo: オプション %1 には値が要ります。使い方は krelvo --help で表示されます。"))
        .arg(QString::fromLatin1(option));
}

std::optional<int> refuseUnknownOptionsEarly(int argc, char** argv)
{
    if (const auto option = settings::optionMissingValue(argc, argv))
        return refuseMissingValue(*option);
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || settings::isFlagOption(argv[i]))
            continue;
        if (settings::optionTakesValue(argv[i])) {
            ++i;
            continue;
        }
        if (const QtOption* o = qtOption(argv[i])) {
            if (o->takesValue)
                ++i;
            continue;
        }
        return refuse(argv[i]);
    }
    return std::nullopt;
}

std::optional<int> refuseUnknownOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || settings::isFlagOption(argv[i]))
            continue;
        if (settings::optionTakesValue(argv[i])) {
            ++i;
            continue;
        }
        return refuse(argv[i]);
    }
    return std::nullopt;
}

QString noDisplayText()
{
    return i18n::translateEarly(
        "Session",
        QT_TRANSLATE_NOOP("Session",
                          "krelvo: 画面に接続できません。X11 か Wayland のデスクトップの中で起動してください。"));
}

namespace {

// Qt's messages can quote the environment (the display's name): a control character in them is
// shown as \xNN, never sent to the terminal; line breaks stay.
QByteArray forTerminal(const QByteArray& text)
{
    QByteArray out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n') || u == 0x7f)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler passOn = nullptr;

void holdingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt's last word when no platform plugin could start, whatever the reason: no DISPLAY, an X
    // server that refuses us, a Wayland socket that is not there.
    // What Qt said before it gave up names the display and why it failed (absent, refused, no
    // socket); its last word only advises reinstalling, which is never the cause here.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        QByteArray lines = noDisplayText().toUtf8() + '\n';
        {
            std::lock_guard lock(heldLock);
            for (const HeldMessage& m : held) {
                const QByteArray category = m.category == "default" ? QByteArray() : m.category + ": ";
                lines += forTerminal(category + m.text.trimmed().toUtf8()) + '\n';
            }
        }
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
        std::fflush(stderr);
        _exit(1);
    }
    std::lock_guard lock(heldLock);
    if (type == QtFatalMsg) {
        for (const HeldMessage& m : held)
            passOn(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
        held.clear();
        passOn(type, context, text);
        return;
    }
    held.push_back({type, QByteArray(context.category ? context.category : "default"), text});
}

} // namespace

namespace {

// The signal handler's end of a socket pair: it may do nothing but write a byte there; the loop
// reads the other end.
int terminationWriter = -1;

void noteTermination(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationWriter, &byte, 1);
    errno = saved;
}

} // namespace

void onTermination(std::function<void()> then)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    terminationWriter = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = ends[0], then = std::move(then)] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        then();
    });
    struct sigaction action {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

void holdStartupMessages()
{
    passOn = qInstallMessageHandler(holdingHandler);
}

void releaseStartupMessages()
{
    qInstallMessageHandler(passOn);
    std::lock_guard lock(heldLock);
    for (const HeldMessage& m : held)
        passOn(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
    held.clear();
}

} // namespace session
