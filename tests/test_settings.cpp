// The settings files and options: every bad file gives its one line and leaves the defaults, a
// later source wins, and a locked system file beats the user's file and the options for its keys.
#include "platform/Settings.h"
#include "support/DesktopLanguage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using settings::Language;
using settings::Settings;

// Lets a test table hold a whole Settings as a column. The macro has to stand at global scope, so
// it is kept out of the unnamed namespace below.
Q_DECLARE_METATYPE(settings::Settings)

namespace {

// Compares the fields one by one. A field added to Settings has to be added here and in describe()
// too, or a table row would pass although that field came out wrong.
bool same(const Settings& a, const Settings& b)
{
    return a.library == b.library && a.sound == b.sound && a.volume == b.volume && a.fullScreen == b.fullScreen
        && a.kiosk == b.kiosk && a.keepBoard == b.keepBoard && a.touchHoldMs == b.touchHoldMs
        && a.language == b.language;
}

// The text QVERIFY2 prints when same() fails, so that the differing field can be found without a
// debugger.
QByteArray describe(const Settings& s)
{
    // The truth values print as 0 or 1 and the language as its enum number.
    return QStringLiteral("library=%1 sound=%2 volume=%3 fullscreen=%4 kiosk=%5 keep-board=%6 touch-hold-ms=%7 "
                          "language=%8")
        .arg(s.library)
        .arg(s.sound)
        .arg(s.volume)
        .arg(s.fullScreen)
        .arg(s.kiosk)
        .arg(s.keepBoard)
        .arg(s.touchHoldMs)
        .arg(int(s.language))
        .toUtf8();
}

// Makes the file with exactly these bytes, creating the folders above it when they are missing.
// False when it cannot be opened or not all the bytes are taken.
bool write(const QString& path, const QByteArray& bytes)
{
    // init() makes only the folder of the user's file, so the system files depend on this line.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate matters where one test writes the same path again and again: without it a short
    // text would keep the tail of a longer one. The file is closed, and so flushed, when f goes
    // out of scope, before the caller reads it.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// How a row's settings file is made.
enum class Made { Text, Fifo, LinkToFifo, DanglingLink, Folder, Sparse100MB, LinkToDevice };

} // namespace

// For the "made" column of badFiles_data(); like the one above, it must be outside any namespace.
Q_DECLARE_METATYPE(Made)

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString user_;    // the user's file of the current case
    QString system_;  // a system file
    QString system2_; // a less important system file
    // Counts the calls of init(). It names the case's folder and, in badFiles(), its FIFO, so no
    // two cases share a path.
    int serial_ = 0;

    // The more important system file comes first in the list: where both set a key, system_ beats
    // system2_, as laterSourcesWin() checks.
    settings::Files files() const { return {{system_, system2_}, user_}; }

private slots:
    // Qt Test calls this before each test function and before each row of a table, but after the
    // _data function has filled the table. So a _data function cannot use user_ or system_ for its
    // rows and writes a placeholder, which the test replaces.
    void init()
    {
        // The first case works below "1", the next below "2", and so on. No case finds a file left
        // by an earlier one.
        const QString base = dir_.filePath(QString::number(++serial_));
        user_ = base + QStringLiteral("/home/krelvo/krelvo.conf");
        system_ = base + QStringLiteral("/etc1/krelvo/krelvo.conf");
        system2_ = base + QStringLiteral("/etc2/krelvo/krelvo.conf");
        // badFiles() calls mkfifo and symlink directly on the user's path, and these fail when the
        // folder above is missing. The system folders are left out; write() makes them when a test
        // needs them.
        QDir().mkpath(QFileInfo(user_).absolutePath());
    }

    void noFilesGiveTheDefaultsAndNoLine()
    {
        // None of the three files exists here. A missing file is an ordinary state and must give
        // no line.
        const settings::Read r = settings::read(files(), {});
        QVERIFY2(same(r.settings, Settings{}), describe(r.settings));
        QCOMPARE(r.problems, QStringList());
        // The defaults are pinned by value because the comparison above is against Settings{}
        // itself and would follow any change of them.
        QCOMPARE(Settings{}.volume, 100);
        QCOMPARE(Settings{}.touchHoldMs, 500);
        QVERIFY(Settings{}.sound);
        QVERIFY(!Settings{}.kiosk && !Settings{}.keepBoard && !Settings{}.fullScreen);
        QCOMPARE(Settings{}.language, Language::Auto);
    }

    void everyKeyIsRead()
    {
        // The blank in the folder's name shows that a value is not cut at its first space.
        const QString library = dir_.filePath(QStringLiteral("shared boards"));
        QVERIFY(QDir().mkpath(library));
        // One file with many ways of writing: both comment signs, spaces around the equals sign, a
        // carriage return before the line's end, a quoted value, and off, true, yes and 1 as truth
        // values.
        QVERIFY(write(user_,
                      "; a comment\n# another\n[General]\nlibrary=" + QFile::encodeName(library)
                          + "\nsound = off\nvolume=40\nfullscreen=true\nkiosk=yes\nkeep-board=1\n"
                            "touch-hold-ms=800\r\nlanguage=\"en\"\n"));
        const settings::Read r = settings::read(files(), {});
        QCOMPARE(r.problems, QStringList());
        // The read puts a slash at the end of the folder, though the file gave none.
        QCOMPARE(r.settings.library, library + QLatin1Char('/'));
        QVERIFY(!r.settings.sound);
        QCOMPARE(r.settings.volume, 40);
        QVERIFY(r.settings.fullScreen);
        QVERIFY(r.settings.kiosk);
        QVERIFY(r.settings.keepBoard);
        QCOMPARE(r.settings.touchHoldMs, 800);
        QCOMPARE(r.settings.language, Language::English);
    }

    // Each bad file: exactly the lines listed (each naming the file), and the settings as given
    // (the defaults unless the row says otherwise).
    void badFiles_data()
    {
        QTest::addColumn<Made>("made");
        QTest::addColumn<QByteArray>("content");
        // Each line must hold every one of its parts; "FILE" stands for the file's path.
        QTest::addColumn<QList<QStringList>>("lines");
        QTest::addColumn<Settings>("expected");

        // The Japanese quotation marks belong to the part, so the line must show the path whole
        // and quoted, not merely mention it.
        const QString file = QStringLiteral("「FILE」");
        const Settings defaults;
        // The parts of the line for a value that cannot be used: the file, the key, the quoted
        // value and the refusal. For volume=300 the line must hold both "volume" and 値「300」.
        auto bad = [&](const char* key, const QString& value) {
            return QStringList{file, QString::fromLatin1(key), QStringLiteral("値「%1」").arg(value),
                               QStringLiteral("使えない")};
        };
        // Never created, so the row that uses it names a folder that is not there.
        const QString missing = dir_.filePath(QStringLiteral("no such folder"));
        const QString plainFile = dir_.filePath(QStringLiteral("a file"));
        // Lies directly in dir_ and not in a case's own folder, because the rows are built before
        // init() runs for them.
        QVERIFY(write(plainFile, "x"));

        QTest::newRow("a word for a number") << Made::Text << QByteArray("volume=loud\n")
                                             << QList<QStringList>{bad("volume", QStringLiteral("loud"))} << defaults;
        QTest::newRow("a volume of 300") << Made::Text << QByteArray("volume=300\n")
                                         << QList<QStringList>{bad("volume", QStringLiteral("300"))} << defaults;
        QTest::newRow("a negative volume") << Made::Text << QByteArray("volume=-1\n")
                                           << QList<QStringList>{bad("volume", QStringLiteral("-1"))} << defaults;
        // Too large for an int. It must be refused as a whole, not wrapped round or cut to the
        // largest int.
        QTest::newRow("a number past any int")
            << Made::Text << QByteArray("touch-hold-ms=99999999999999999999999\n")
            << QList<QStringList>{bad("touch-hold-ms", QStringLiteral("99999999999999999999999"))} << defaults;
        // Other tests have 100, 200 and 800 accepted, so this row and the next hold the range from
        // both sides: the lower limit lies above 10 and the upper one below 60000.
        QTest::newRow("a hold shorter than a tap")
            << Made::Text << QByteArray("touch-hold-ms=10\n")
            << QList<QStringList>{bad("touch-hold-ms", QStringLiteral("10"))} << defaults;
        QTest::newRow("a hold of a minute")
            << Made::Text << QByteArray("touch-hold-ms=60000\n")
            << QList<QStringList>{bad("touch-hold-ms", QStringLiteral("60000"))} << defaults;
        // A number with a rest behind it is refused, not read as 50.
        QTest::newRow("a fraction") << Made::Text << QByteArray("volume=50.5\n")
                                    << QList<QStringList>{bad("volume", QStringLiteral("50.5"))} << defaults;
        QTest::newRow("a bad truth value") << Made::Text << QByteArray("sound=maybe\n")
                                           << QList<QStringList>{bad("sound", QStringLiteral("maybe"))} << defaults;
        // everyKeyIsRead() has 1 accepted as true; 2 is not, so a truth value is not simply any
        // number other than zero.
        QTest::newRow("a number for a truth value")
            << Made::Text << QByteArray("kiosk=2\n") << QList<QStringList>{bad("kiosk", QStringLiteral("2"))}
            << defaults;
        // The key is there but nothing follows the equals sign. This is a bad value with its own
        // line, in which the quotation marks are empty: 値「」.
        QTest::newRow("an empty value") << Made::Text << QByteArray("keep-board=\n")
                                        << QList<QStringList>{bad("keep-board", QString())} << defaults;
        QTest::newRow("a language Krelvo does not speak")
            << Made::Text << QByteArray("language=fr\n") << QList<QStringList>{bad("language", QStringLiteral("fr"))}
            << defaults;
        QTest::newRow("a missing folder") << Made::Text << "library=" + QFile::encodeName(missing) + "\n"
                                          << QList<QStringList>{bad("library", missing)} << defaults;
        QTest::newRow("a file for a folder") << Made::Text << "library=" + QFile::encodeName(plainFile) + "\n"
                                             << QList<QStringList>{bad("library", plainFile)} << defaults;
        // The working folder does exist, so what is refused is the relative path. The --library
        // option does take one, see commandLine_data().
        QTest::newRow("a relative folder") << Made::Text << QByteArray("library=.\n")
                                           << QList<QStringList>{bad("library", QStringLiteral("."))} << defaults;
        // The value is 20001 bytes, still under the limit for a file, so the value is refused and
        // not the file. The line shows its first 80 characters, the slash and 79 letters, and then
        // three dots.
        QTest::newRow("a huge value") << Made::Text << "library=/" + QByteArray(20000, 'a') + "\n"
                                      << QList<QStringList>{bad("library",
                                                                QStringLiteral("/") + QString(79, QLatin1Char('a'))
                                                                    + QStringLiteral("..."))}
                                      << defaults;
        // The bytes that are not UTF-8 appear in the line as a backslash, x and two hex digits,
        // while the readable part before them stays as it is.
        QTest::newRow("invalid UTF-8 in a value")
            << Made::Text << QByteArray("library=/tmp/\xff\xfe\n")
            << QList<QStringList>{bad("library", QStringLiteral("/tmp/\\xff\\xfe"))} << defaults;
        // A key goes through the same escaping as a value. The stray byte makes it a name nobody
        // knows, so it is not taken for volume.
        QTest::newRow("invalid UTF-8 in a key")
            << Made::Text << QByteArray("vol\xc3ume=1\n")
            << QList<QStringList>{{file, QStringLiteral("vol\\xc3ume"), QStringLiteral("知らない項目")}} << defaults;
        // The escape and delete bytes are written out in hex, and the harmless characters between
        // them stay. Printed raw, the value would clear the terminal.
        QTest::newRow("a terminal escape in a value")
            << Made::Text << QByteArray("language=\x1b[2J\x7f\n")
            << QList<QStringList>{bad("language", QStringLiteral("\\x1b[2J\\x7f"))} << defaults;
        // These three bytes are valid UTF-8, but for a formatting character that reverses the text
        // after it. It is escaped byte by byte like a control character.
        QTest::newRow("a direction mark in a value")
            << Made::Text << QByteArray("language=e\xe2\x80\xaen\n")
            << QList<QStringList>{bad("language", QStringLiteral("e\\xe2\\x80\\xaen"))} << defaults;
        Settings thirty;
        thirty.volume = 30;
        // The value 20 is dropped with one line and 30 counts, with no complaint about the value
        // itself.
        QTest::newRow("a key twice: the last one counts")
            << Made::Text << QByteArray("volume=20\nvolume=30\n")
            << QList<QStringList>{{file, QStringLiteral("volume"), QStringLiteral("最後のもの")}} << thirty;
        // The last one counts even when it is bad: the read does not fall back to 20. The 300 is
        // refused and the default of 100 stays. The line about the repeated key comes before the
        // one about its value.
        QTest::newRow("a key twice, the last one bad")
            << Made::Text << QByteArray("volume=20\nvolume=300\n")
            << QList<QStringList>{{file, QStringLiteral("volume"), QStringLiteral("最後のもの")},
                                  bad("volume", QStringLiteral("300"))}
            << defaults;
        QTest::newRow("an unknown key") << Made::Text << QByteArray("colour=red\n")
                                        << QList<QStringList>{{file, QStringLiteral("colour"),
                                                               QStringLiteral("知らない項目")}}
                                        << defaults;
        // The volume inside the section is skipped without a line of its own, so the expected
        // volume is the default and not 10.
        QTest::newRow("an unknown section")
            << Made::Text << QByteArray("[Chalk]\nvolume=10\n")
            << QList<QStringList>{{file, QStringLiteral("[Chalk]"), QStringLiteral("知らない節")}} << defaults;
        QTest::newRow("a line without =")
            << Made::Text << QByteArray("\n\nthis is no setting\nnor this\n")
            << QList<QStringList>{{file, QStringLiteral(" 3 行目"), QStringLiteral("名前=値")}} << defaults;
        QTest::newRow("lock in the user's file")
            << Made::Text << QByteArray("lock=true\n")
            << QList<QStringList>{{file, QStringLiteral("lock"), QStringLiteral("システムの設定ファイルでだけ")}}
            << defaults;
        // Far more unknown keys than are told: the first ten get a line each, and one more line
        // stands for the other 190.
        QByteArray garbage;
        for (int i = 0; i < 200; ++i)
            garbage += "key" + QByteArray::number(i) + "=x\n";
        QList<QStringList> tenAndMore;
        // The blank after the number keeps "key1" from matching a line about key10 or key100.
        for (int i = 0; i < 10; ++i)
            tenAndMore.append({file, QStringLiteral("key%1 ").arg(i), QStringLiteral("知らない項目")});
        tenAndMore.append({file, QStringLiteral("ほかにも問題")});
        QTest::newRow("a file of unknown keys says so in eleven lines")
            << Made::Text << garbage << tenAndMore << defaults;
        // The file is 70010 bytes, over the limit of 65536. Its valid first line must not count
        // either, so the volume expected is 100 and not 10.
        QTest::newRow("a file over 64 KiB") << Made::Text << QByteArray("volume=10\n") + QByteArray(70000, '#')
                                            << QList<QStringList>{{file, QStringLiteral("大きすぎる")}} << defaults;
        // The content column is unused for the kinds other than Text; badFiles() makes those files
        // itself.
        QTest::newRow("a sparse file of 100 MB")
            << Made::Sparse100MB << QByteArray() << QList<QStringList>{{file, QStringLiteral("大きすぎる")}}
            << defaults;
        QTest::newRow("a FIFO") << Made::Fifo << QByteArray()
                                << QList<QStringList>{{file, QStringLiteral("ふつうのファイルではない")}} << defaults;
        QTest::newRow("a link to a FIFO")
            << Made::LinkToFifo << QByteArray()
            << QList<QStringList>{{file, QStringLiteral("ふつうのファイルではない")}} << defaults;
        // Unlike a file that is simply missing, which gives no line, a link whose target is
        // missing is reported.
        QTest::newRow("a link to nothing")
            << Made::DanglingLink << QByteArray()
            << QList<QStringList>{{file, QStringLiteral("ふつうのファイルではない")}} << defaults;
        QTest::newRow("a link to a device")
            << Made::LinkToDevice << QByteArray()
            << QList<QStringList>{{file, QStringLiteral("ふつうのファイルではない")}} << defaults;
        QTest::newRow("a folder") << Made::Folder << QByteArray()
                                  << QList<QStringList>{{file, QStringLiteral("ふつうのファイルではない")}} << defaults;
        // The folder itself may be a link: whoever set Krelvo up chose where the boards live.
        const QString target = dir_.filePath(QStringLiteral("target"));
        const QString linked = dir_.filePath(QStringLiteral("linked"));
        QVERIFY(QDir().mkpath(target));
        // QFile::link does not replace an existing name, so a link left by an earlier run of this
        // function has to go first. This removes the link, not the folder behind it.
        QFile::remove(linked);
        QVERIFY(QFile::link(target, linked));
        // The path expected is that of the link, not of its target. The file already gives the
        // slash at the end, and it must not be doubled.
        Settings viaLink;
        viaLink.library = linked + QLatin1Char('/');
        QTest::newRow("a library folder that is a link") << Made::Text << "library=" + QFile::encodeName(linked) + "/\n"
                                                         << QList<QStringList>{} << viaLink;
        QTest::newRow("an empty file") << Made::Text << QByteArray() << QList<QStringList>{} << defaults;
        // The mark at the start of the file is not taken as part of the first key, and the spaces
        // around the key and the value are dropped.
        QTest::newRow("a byte-order mark and spaces")
            << Made::Text << QByteArray("\xef\xbb\xbf  volume =  30  \n") << QList<QStringList>{} << thirty;
    }
    // Puts the row's kind of file at the user's path, reads it with no system files and no
    // options, then checks the time taken, the settings and the lines, in their order.
    void badFiles()
    {
        QFETCH(Made, made);
        QFETCH(QByteArray, content);
        QFETCH(QList<QStringList>, lines);
        QFETCH(Settings, expected);
        // The system calls below take bytes, so the path is encoded the way QFile encodes it.
        const QByteArray path = QFile::encodeName(user_);
        // The FIFO lies in dir_, which outlives the row, and mkfifo fails on a name already in
        // use. The serial number makes the name new for each row.
        const QByteArray fifo = QFile::encodeName(dir_.filePath(QStringLiteral("fifo%1").arg(serial_)));
        switch (made) {
        case Made::Text:
            QVERIFY(write(user_, content));
            break;
        case Made::Fifo:
            // Nobody ever writes to this pipe, so a plain open for reading would wait for good.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            break;
        case Made::LinkToFifo:
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            QCOMPARE(::symlink(fifo.constData(), path.constData()), 0);
            break;
        case Made::DanglingLink:
            QCOMPARE(::symlink("/nonexistent/krelvo.conf", path.constData()), 0);
            break;
        case Made::LinkToDevice:
            // The device has no end: a read until the end of the file would never finish.
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
            break;
        case Made::Folder:
            QVERIFY(QDir().mkpath(user_));
            break;
        case Made::Sparse100MB: {
            // A valid line at the start: had the read taken the beginning of the file, the volume
            // would be 10 and the row would fail.
            QVERIFY(write(user_, "volume=10\n"));
            // Extends the file to 104857600 bytes without writing them, so it is large in size but
            // takes hardly any space on the disk.
            QCOMPARE(::truncate(path.constData(), 100 * 1024 * 1024), 0);
            break;
        }
        }
        // The steady clock does not jump when the system's time is set.
        const auto started = std::chrono::steady_clock::now();
        const settings::Read r = settings::read({{}, user_}, {});
        // Neither a pipe nor a device holds the read up, and a large file is not read at all.
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(5));
        QVERIFY2(same(r.settings, expected), describe(r.settings));
        // The count has to be checked before the loop: QVERIFY2 leaves the function on failure, so
        // r.problems[i] below is always in range. It also catches a line too many.
        QVERIFY2(r.problems.size() == lines.size(), qPrintable(r.problems.join(QLatin1Char('\n'))));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& got = r.problems[i];
            QVERIFY2(got.startsWith(QStringLiteral("krelvo: ")), qPrintable(got));
            // A copy, because the placeholder is replaced in it.
            for (QString part : lines[i]) {
                part.replace(QStringLiteral("FILE"), user_);
                QVERIFY2(got.contains(part), qPrintable(got + QStringLiteral("  lacks  ") + part));
            }
            // Shown on a terminal: nothing in it may act on it.
            for (const QChar c : got)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format,
                         qPrintable(got));
            // However long the value in the file is, the line stays short, because the value shown
            // in it is cut.
            QVERIFY2(got.size() < 400, qPrintable(got));
        }
    }

    // Whatever bytes a file holds, the read ends with a few plain lines: at most ten about the
    // file and one saying there is more, and one for each of the nine known keys.
    void anyBytesGiveAFewPlainLines()
    {
        // The fixed seed gives the same files on every run, so a failure can be repeated.
        QRandomGenerator random(26);
        // Pieces that mean something to the reader. Random bytes alone would hardly ever form a
        // key, a section or an assignment.
        const QByteArray pieces[] = {"volume", "sound", "library", "lock", "=", "\n", "[General]", "[x]", "\"",
                                     "\xff",   "\x00",  "\x1b",    ";",    "#", " ",  "true",      "300", "/"};
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int count = random.bounded(1, 400);
            // About one piece in three is a single byte of any value, and the others come from the
            // list.
            for (int i = 0; i < count; ++i)
                bytes += random.bounded(3) == 0 ? QByteArray(1, char(random.bounded(256)))
                                                : pieces[random.bounded(int(std::size(pieces)))];
            QVERIFY(write(user_, bytes));
            const settings::Read r = settings::read({{}, user_}, {});
            // Eleven lines at most about the file, ten and the one for the rest, and nine at most
            // about the values of the known keys.
            QVERIFY2(r.problems.size() <= 11 + 9, qPrintable(r.problems.join(QLatin1Char('\n'))));
            for (const QString& line : r.problems) {
                QVERIFY2(line.startsWith(QStringLiteral("krelvo: 設定ファイル「") + user_), qPrintable(line));
                for (const QChar c : line)
                    QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format,
                             qPrintable(line));
            }
            // The volume has to stay within its limits whether the bytes set it, set it badly or
            // never named it.
            QVERIFY(r.settings.volume >= settings::minVolume && r.settings.volume <= settings::maxVolume);
        }
    }

    // The system files first (the least important one first), then the user's, then the options.
    void laterSourcesWin()
    {
        // Followed through the sources, volume goes from 10 to 15 to 20 and touch-hold-ms from 100
        // to 200. The keys kiosk and sound stand only in this least important file and must come
        // through.
        QVERIFY(write(system2_, "volume=10\nkiosk=true\ntouch-hold-ms=100\nsound=off\n"));
        QVERIFY(write(system_, "volume=15\ntouch-hold-ms=200\n"));
        QVERIFY(write(user_, "volume=20\nlanguage=ja\n"));
        const settings::Read r = settings::read(
            files(), {QStringLiteral("--lang=en"), QStringLiteral("--fullscreen"), QStringLiteral("--keep-board")});
        QCOMPARE(r.problems, QStringList());
        QCOMPARE(r.settings.volume, 20);
        QCOMPARE(r.settings.touchHoldMs, 200);
        QVERIFY(r.settings.kiosk);
        QVERIFY(!r.settings.sound);
        // The user's file says ja and the option says en; the option is read last.
        QCOMPARE(r.settings.language, Language::English);
        QVERIFY(r.settings.fullScreen);
        QVERIFY(r.settings.keepBoard);
    }

    // A bad value in a later source leaves what an earlier one set.
    void aBadLaterValueLeavesTheEarlierOne()
    {
        // The volume must come out as 15, neither the refused 150 nor the default of 100.
        QVERIFY(write(system_, "volume=15\n"));
        QVERIFY(write(user_, "volume=150\n"));
        const settings::Read r = settings::read(files(), {QStringLiteral("--lang"), QStringLiteral("de")});
        QCOMPARE(r.settings.volume, 15);
        QCOMPARE(r.settings.language, Language::Auto);
        // The line about the file comes first and the one about the option second, which the index
        // below relies on.
        QCOMPARE(r.problems.size(), 2);
        QVERIFY2(r.problems[1].contains(QStringLiteral("オプション --lang の値「de」")), qPrintable(r.problems[1]));
    }

    // A locking system file: the user's file is not read at all, and the options for the keys the
    // file sets are ignored, each with its line; the other options still count.
    void lockBeatsTheUsersFileAndItsOptions()
    {
        // The file sets volume and sound but not kiosk, so of the two options below --no-sound is
        // refused and --kiosk still works.
        QVERIFY(write(system_, "lock=true\nvolume=10\nsound=on\n"));
        QVERIFY(write(user_, "volume=50\nkeep-board=true\n"));
        const settings::Read r = settings::read(files(), {QStringLiteral("--no-sound"), QStringLiteral("--kiosk")});
        QCOMPARE(r.settings.volume, 10);
        QVERIFY(r.settings.sound);
        // The system file says nothing about keep-board, and still the user's value does not
        // count: the lock shuts out the whole user's file, not only the keys it sets.
        QVERIFY(!r.settings.keepBoard);
        QVERIFY(r.settings.kiosk);
        QCOMPARE(r.problems.size(), 2);
        QVERIFY2(r.problems[0].contains(user_) && r.problems[0].contains(system_)
                     && r.problems[0].contains(QStringLiteral("固定")),
                 qPrintable(r.problems[0]));
        // The line names the refused option and the file that locks it, so the user can tell where
        // the setting comes from.
        QVERIFY2(r.problems[1].contains(QStringLiteral("--no-sound")) && r.problems[1].contains(system_),
                 qPrintable(r.problems[1]));
    }

    // Every line word for word: Japanese as the tests' desktop (C) has it, English on an English
    // desktop. USER and SYSTEM stand for the files' paths.
    void linesInEitherLanguage_data()
    {
        // When this is empty, linesInEitherLanguage() writes no system file at all.
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QByteArray>("user"); // "FOLDER": the user's file is a folder
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("japanese");
        QTest::addColumn<QStringList>("english");
        QTest::newRow("a value that cannot be used")
            << QByteArray() << QByteArray("volume=300\n") << QStringList()
            << QStringList{QStringLiteral(
                   "krelvo: 設定ファイル「USER」の volume の値「300」は使えないので無視します。")}
            << QStringList{QStringLiteral("krelvo: the settings file \"USER\": the value \"300\" of volume cannot be "
                                          "used, so it is ignored.")};
        QTest::newRow("an unknown key")
            << QByteArray() << QByteArray("colour=red\n") << QStringList()
            << QStringList{QStringLiteral("krelvo: 設定ファイル「USER」の colour は知らない項目なので無視します。")}
            << QStringList{
                   QStringLiteral("krelvo: the settings file \"USER\": colour is not a known key, so it is ignored.")};
        QTest::newRow("an unknown section")
            << QByteArray() << QByteArray("[Chalk]\nvolume=10\n") << QStringList()
            << QStringList{QStringLiteral(
                   "krelvo: 設定ファイル「USER」の [Chalk] は知らない節なので、その中は無視します。")}
            << QStringList{QStringLiteral(
                   "krelvo: the settings file \"USER\": [Chalk] is not a known section, so what is in it is ignored.")};
        QTest::newRow("a line without =")
            << QByteArray() << QByteArray("volume=10\nnor this\n") << QStringList()
            << QStringList{QStringLiteral(
                   "krelvo: 設定ファイル「USER」の 2 行目は「名前=値」の形ではないので無視します。")}
            << QStringList{QStringLiteral(
                   "krelvo: the settings file \"USER\": line 2 is not \"name=value\", so it is ignored.")};
        QTest::newRow("a key twice")
            << QByteArray() << QByteArray("volume=20\nvolume=30\n") << QStringList()
            << QStringList{QStringLiteral(
                   "krelvo: 設定ファイル「USER」に volume が二つ以上あります。最後のものを使います。")}
            << QStringList{QStringLiteral(
                   "krelvo: the settings file \"USER\" has volume more than once. The last one is used.")};
        QTest::newRow("lock in the user's file")
            << QByteArray() << QByteArray("lock=true\n") << QStringList()
            << QStringList{QStringLiteral(
                   "krelvo: 設定ファイル「USER」の lock はシステムの設定ファイルでだけ使えます。")}
            << QStringList{QStringLiteral(
                   "krelvo: the settings file \"USER\": lock works only in a system-wide settings file.")};
        QTest::newRow("a file too large")
            << QByteArray() << QByteArray(70000, '#') << QStringList()
            << QStringList{QStringLiteral("krelvo: 設定ファイル「USER」は大きすぎるので読みません。")}
            << QStringList{QStringLiteral("krelvo: the settings file \"USER\" is too large, so it is not read.")};
        QTest::newRow("a folder")
            << QByteArray() << QByteArray("FOLDER") << QStringList()
            << QStringList{QStringLiteral("krelvo: 設定ファイル「USER」はふつうのファイルではないので読みません。")}
            << QStringList{
                   QStringLiteral("krelvo: the settings file \"USER\" is not a regular file, so it is not read.")};
        // Twelve unknown keys: ten lines are expected for key0 to key9, and one further line
        // stands for key10 and key11.
        QByteArray unknown;
        QStringList tenJapanese, tenEnglish;
        for (int i = 0; i < 12; ++i) {
            unknown += "key" + QByteArray::number(i) + "=x\n";
            if (i < 10) {
                tenJapanese
                    << QStringLiteral("krelvo: 設定ファイル「USER」の key%1 は知らない項目なので無視します。").arg(i);
                tenEnglish << QStringLiteral(
                                  "krelvo: the settings file \"USER\": key%1 is not a known key, so it is ignored.")
                                  .arg(i);
            }
        }
        QTest::newRow("more problems than are told")
            << QByteArray() << unknown << QStringList()
            << tenJapanese + QStringList{QStringLiteral("krelvo: 設定ファイル「USER」にはほかにも問題があります。")}
            << tenEnglish + QStringList{QStringLiteral("krelvo: the settings file \"USER\" has more problems.")};
        // The lock covers sound, since the file sets it, but not the language. So --lang is still
        // looked at and its bad value gets the ordinary line. The user's file is reported first,
        // then the options in the order given.
        QTest::newRow("a locking system file and options")
            << QByteArray("lock=true\nsound=on\n") << QByteArray("volume=50\n")
            << QStringList{QStringLiteral("--no-sound"), QStringLiteral("--lang"), QStringLiteral("de")}
            << QStringList{QStringLiteral("krelvo: 設定ファイル「USER」は「SYSTEM」で固定されているので読みません。"),
                           QStringLiteral("krelvo: オプション --no-sound "
                                          "は設定ファイル「SYSTEM」で固定されているので無視します。"),
                           QStringLiteral("krelvo: オプション --lang の値「de」は使えないので無視します。")}
            << QStringList{
                   QStringLiteral("krelvo: the settings file \"USER\" is not read: \"SYSTEM\" locks the settings."),
                   QStringLiteral("krelvo: the option --no-sound is ignored: the settings file \"SYSTEM\" locks it."),
                   QStringLiteral("krelvo: the value \"de\" of the option --lang cannot be used, so it is ignored.")};
    }
    void linesInEitherLanguage()
    {
        QFETCH(QByteArray, system);
        QFETCH(QByteArray, user);
        QFETCH(QStringList, args);
        QFETCH(QStringList, japanese);
        QFETCH(QStringList, english);
        if (!system.isEmpty())
            QVERIFY(write(system_, system));
        // init() has made the folder above, so this turns the path of the settings file itself
        // into a folder.
        if (user == "FOLDER")
            QVERIFY(QDir().mkpath(user_));
        else
            QVERIFY(write(user_, user));
        // Takes the lines by value, so that the expected lists keep their placeholders and can be
        // filled in again for the last comparison.
        const auto withPaths = [this](QStringList lines) {
            for (QString& line : lines)
                line.replace(QStringLiteral("USER"), user_).replace(QStringLiteral("SYSTEM"), system_);
            return lines;
        };
        QCOMPARE(settings::read(files(), args).problems, withPaths(japanese));
        {
            // The object lives only to the closing brace, so the comparison after it runs on the
            // test's own desktop. Reading the same files three times shows that the language is
            // chosen at each read and not kept from the first.
            const DesktopLanguage desktop("en_US.UTF-8");
            QCOMPARE(settings::read(files(), args).problems, withPaths(english));
        }
        // The test's own desktop again: Japanese.
        QCOMPARE(settings::read(files(), args).problems, withPaths(japanese));
    }

    // lock=false, or a lock whose value is no truth value, locks nothing.
    void onlyATrueLockLocks_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<int>("lines");
        // A valid value, so there is no line; "perhaps" is a bad value and gives one. Neither may
        // lock.
        QTest::newRow("false") << QByteArray("lock=false\n") << 0;
        QTest::newRow("no truth value") << QByteArray("lock=perhaps\n") << 1;
    }
    void onlyATrueLockLocks()
    {
        QFETCH(QByteArray, lock);
        QFETCH(int, lines);
        QVERIFY(write(system_, lock + "volume=10\n"));
        QVERIFY(write(user_, "volume=50\n"));
        const settings::Read r = settings::read(files(), {QStringLiteral("--no-sound")});
        // This is what tells the two states apart: with a lock the volume would stay at 10 and the
        // user's 50 would be ignored.
        QCOMPARE(r.settings.volume, 50);
        QVERIFY(!r.settings.sound);
        QCOMPARE(r.problems.size(), lines);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // Any entry but "-" means that the folder commandLine() makes is expected; the text itself
        // is not compared.
        QTest::addColumn<QString>("library"); // relative to the test's folder; "-": the default
        QTest::addColumn<Language>("language");
        QTest::addColumn<int>("lines");
        QTest::newRow("--library DIR") << QStringList{QStringLiteral("--library"), QStringLiteral("LIB")}
                                       << QStringLiteral("lib") << Language::Auto << 0;
        QTest::newRow("--library=DIR") << QStringList{QStringLiteral("--library=LIB")} << QStringLiteral("lib")
                                       << Language::Auto << 0;
        // Lower case, so commandLine() leaves it as it is and the read has to find it from the
        // working folder. The path that comes out is absolute all the same.
        QTest::newRow("a relative --library, from the working folder")
            << QStringList{QStringLiteral("--library"), QStringLiteral("lib")} << QStringLiteral("lib")
            << Language::Auto << 0;
        QTest::newRow("--library of no folder")
            << QStringList{QStringLiteral("--library"), QStringLiteral("nothing here")} << QStringLiteral("-")
            << Language::Auto << 1;
        QTest::newRow("--lang ja") << QStringList{QStringLiteral("--lang"), QStringLiteral("ja")} << QStringLiteral("-")
                                   << Language::Japanese << 0;
        // Of the same option given twice the last one counts, and auto undoes an earlier choice.
        QTest::newRow("--lang=auto after --lang=en")
            << QStringList{QStringLiteral("--lang=en"), QStringLiteral("--lang=auto")} << QStringLiteral("-")
            << Language::Auto << 0;
        QTest::newRow("--lang of no language") << QStringList{QStringLiteral("--lang"), QStringLiteral("klingon")}
                                               << QStringLiteral("-") << Language::Auto << 1;
        // Other words are passed over without a line, even library=x, which would be a setting in
        // a file but lacks the dashes of an option.
        QTest::newRow("Qt's options and other words are not Krelvo's")
            << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("library=x")}
            << QStringLiteral("-") << Language::Auto << 0;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, library);
        QFETCH(Language, language);
        QFETCH(int, lines);
        const QString lib = dir_.filePath(QStringLiteral("lib"));
        QVERIFY(QDir().mkpath(lib));
        // The replacement minds upper and lower case, so it touches neither the name --library nor
        // the relative argument lib.
        for (QString& a : args)
            a.replace(QStringLiteral("LIB"), lib);
        // The working folder belongs to the whole process. The guard below puts it back on every
        // way out, including the early return of a failed check, or the tests after this one would
        // run in the wrong folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        const settings::Read r = settings::read(files(), args);
        QCOMPARE(r.settings.library, library == QLatin1String("-") ? QString() : lib + QLatin1Char('/'));
        QCOMPARE(r.settings.language, language);
        QVERIFY2(r.problems.size() == lines, qPrintable(r.problems.join(QLatin1Char('\n'))));
    }

    // Checks the helpers that look at one option or at the raw argument list, without reading any
    // settings.
    void flagsAndValuesAreTold()
    {
        QVERIFY(settings::isFlagOption("--kiosk"));
        QVERIFY(settings::isFlagOption("--no-sound"));
        QVERIFY(settings::isFlagOption("--keep-board"));
        QVERIFY(settings::isFlagOption("--fullscreen"));
        // An option joined to its value is complete in one word, so it counts as a flag here;
        // without a value, as in the next line, it does not.
        QVERIFY(settings::isFlagOption("--lang=en"));
        QVERIFY(!settings::isFlagOption("--lang="));
        // The name has to match as a whole, not just at its start.
        QVERIFY(!settings::isFlagOption("--kiosks"));
        QVERIFY(settings::optionTakesValue("--library"));
        QVERIFY(settings::optionTakesValue("--lang"));
        QVERIFY(!settings::optionTakesValue("--kiosk"));
        // Arrays and not pointers to literals, because an argument list is made of char* that may
        // be written to.
        char prog[] = "krelvo", library[] = "--library", dir[] = "/tmp", lang[] = "--lang=";
        // Ends with a null pointer that the count leaves out, as the argv of main does.
        char* complete[] = {prog, library, dir, nullptr};
        QCOMPARE(settings::optionMissingValue(3, complete), std::nullopt);
        char* last[] = {prog, dir, library, nullptr};
        // The option stands last, so nothing is left to be its value. The folder before it does
        // not count.
        QCOMPARE(settings::optionMissingValue(3, last), QByteArray("--library"));
        char* empty[] = {prog, lang, nullptr};
        // An equals sign with nothing behind it is a missing value too, and the name comes back
        // without the sign.
        QCOMPARE(settings::optionMissingValue(2, empty), QByteArray("--lang"));
    }

    void whereTheFilesAre()
    {
        const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS"), home = qgetenv("XDG_CONFIG_HOME");
        // Puts both variables back on every way out of the function, since they belong to the
        // whole process.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_DIRS", dirs);
            qputenv("XDG_CONFIG_HOME", home);
        });
        // Four entries, of which two count: the relative one and the empty one are dropped. The
        // order is kept, and the slash at the end of the last is not doubled.
        qputenv("XDG_CONFIG_DIRS", "/site/xdg:relative/xdg::/etc/xdg/");
        qputenv("XDG_CONFIG_HOME", "/home/pupil/.config");
        settings::Files f = settings::configFiles();
        QCOMPARE(f.system,
                 (QStringList{QStringLiteral("/site/xdg/krelvo/krelvo.conf"),
                              QStringLiteral("/etc/xdg/krelvo/krelvo.conf")}));
        QCOMPARE(f.user, QStringLiteral("/home/pupil/.config/krelvo/krelvo.conf"));
        // With no list of folders set, /etc/xdg is the only one looked in.
        qunsetenv("XDG_CONFIG_DIRS");
        // A relative folder is ignored as if it were not set, and the user's file falls back to
        // .config in the home folder.
        qputenv("XDG_CONFIG_HOME", "relative");
        f = settings::configFiles();
        QCOMPARE(f.system, QStringList{QStringLiteral("/etc/xdg/krelvo/krelvo.conf")});
        // The home folder differs from machine to machine, so only the end of the path and its
        // being absolute are checked.
        QVERIFY2(f.user.endsWith(QStringLiteral("/.config/krelvo/krelvo.conf")) && f.user.startsWith(QLatin1Char('/')),
                 qPrintable(f.user));
    }

    void shownBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("abc") << QStringLiteral("abc");
        // Valid text outside ASCII stays readable; only bytes that are invalid or could act on a
        // terminal are written out.
        QTest::newRow("Japanese") << QByteArray("黒板") << QStringLiteral("黒板");
        // The backslash is escaped as well. Otherwise a value that literally contains \x1b would
        // look the same as one holding that byte.
        QTest::newRow("a backslash") << QByteArray("a\\b") << QStringLiteral("a\\x5cb");
        // Valid UTF-8 for one control character; both of its bytes are shown in hex.
        QTest::newRow("a C1 control") << QByteArray("a\xc2\x9b") << QStringLiteral("a\\xc2\\x9b");
        // The first two of the three bytes of 黒. A character cut short is shown byte by byte.
        QTest::newRow("a cut sequence") << QByteArray("a\xe9\xbb") << QStringLiteral("a\\xe9\\xbb");
        // Of 100 characters the first 80 are kept, and three dots mark the cut.
        QTest::newRow("too long") << QByteArray(100, 'z') << QString(80, QLatin1Char('z')) + QStringLiteral("...");
    }
    void shownBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(settings::shown(bytes), shown);
    }
};

// Runs the tests without a GUI application object, so they need no display. The include below is
// needed because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
