// The board kept across runs: written whole or not at all (a full disk leaves the old one byte for
// byte), read as strictly as the library reads, and anything else in its place passed over with a
// line.
#include "files/logic/KeptBoard.h"
#include "platform/BmpWriter.h"
#include "platform/BoardLayout.h"
#include "support/Bytes.h"
#include "support/DesktopLanguage.h"
#include "support/ResourceLimits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The board the program keeps: the shipped layout's, without the tray.
const QSize boardSize(board::shippedLayout().width, board::shippedLayout().boardHeight());

QImage boardOf(QRgb colour)
{
    QImage image(boardSize, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixel(3, 4, qRgb(255, 255, 255));
    return image;
}

// What is put where the kept board belongs.
enum class Put { Nothing, Damaged, OtherSize, Fifo, LinkToBoard, Folder };

} // namespace

Q_DECLARE_METATYPE(Put)

class TestKeptBoard : public QObject {
    Q_OBJECT

private slots:
    // Written into a folder made for its owner alone, and read back pixel for pixel.
    void keptAndReadBack()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("state/krelvo"));
        const QImage image = boardOf(qRgb(10, 80, 20));
        QVERIFY(keepBoard(folder, image));
        QFileInfo made(folder);
        QVERIFY(made.isDir());
        QCOMPARE(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QString problem;
        const std::optional<QImage> back = keptBoard(folder, boardSize, &problem);
        QVERIFY(back);
        QCOMPARE(*back, image);
        QCOMPARE(problem, QString());
        // A second keep replaces the first.
        const QImage second = boardOf(qRgb(1, 2, 3));
        QVERIFY(keepBoard(folder, second));
        QCOMPARE(*keptBoard(folder, boardSize, &problem), second);
    }

    void whatIsNoKeptBoard_data()
    {
        QTest::addColumn<Put>("put");
        QTest::addColumn<QString>("line");    // a part of the line; empty: no line
        QTest::addColumn<QString>("english"); // the whole line on an English desktop, PATH for the file's
        const QString unreadable = QStringLiteral("krelvo: cannot read the kept board \"PATH\", so it is not used.");
        const QString irregular
            = QStringLiteral("krelvo: the kept board \"PATH\" is not a regular file, so it is not used.");
        QTest::newRow("nothing") << Put::Nothing << QString() << QString();
        QTest::newRow("a damaged file") << Put::Damaged << QStringLiteral("を読めないので使いません") << unreadable;
        QTest::newRow("a board of another size")
            << Put::OtherSize << QStringLiteral("を読めないので使いません") << unreadable;
        QTest::newRow("a FIFO") << Put::Fifo << QStringLiteral("ふつうのファイルではない") << irregular;
        QTest::newRow("a link to a good board")
            << Put::LinkToBoard << QStringLiteral("ふつうのファイルではない") << irregular;
        QTest::newRow("a folder") << Put::Folder << QStringLiteral("ふつうのファイルではない") << irregular;
    }
    void whatIsNoKeptBoard()
    {
        QFETCH(Put, put);
        QFETCH(QString, line);
        QFETCH(QString, english);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("krelvo"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/board.bmp");
        const QByteArray encoded = QFile::encodeName(path);
        switch (put) {
        case Put::Nothing:
            break;
        case Put::Damaged: {
            QByteArray bytes = encodeBmp(boardOf(qRgb(9, 9, 9)));
            bytes.truncate(bytes.size() / 2);
            QVERIFY(byteio::writeFile(path, bytes));
            break;
        }
        case Put::OtherSize:
            QVERIFY(writeBmpFile(QImage(640, 480, QImage::Format_RGB32), path));
            break;
        case Put::Fifo:
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
            break;
        case Put::LinkToBoard: {
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.bmp"));
            QVERIFY(writeBmpFile(boardOf(qRgb(9, 9, 9)), elsewhere));
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), encoded.constData()), 0);
            break;
        }
        case Put::Folder:
            QVERIFY(QDir().mkpath(path));
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        QString problem;
        QVERIFY(!keptBoard(folder, boardSize, &problem));
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(5));
        if (line.isEmpty()) {
            QCOMPARE(problem, QString());
        } else {
            QVERIFY2(problem.startsWith(QStringLiteral("krelvo: ")) && problem.contains(path) && problem.contains(line),
                     qPrintable(problem));
        }
        // The same on an English desktop, in English.
        QString inEnglish;
        {
            const DesktopLanguage desktop("en_US.UTF-8");
            QVERIFY(!keptBoard(folder, boardSize, &inEnglish));
        }
        QCOMPARE(inEnglish, english.replace(QStringLiteral("PATH"), path));
    }

    // A disk that fills up while the board is kept leaves the board kept before byte for byte, and
    // nothing half-written beside it.
    void fullDiskLeavesTheOldBoard()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("krelvo"));
        QVERIFY(keepBoard(folder, boardOf(qRgb(10, 20, 30))));
        const QByteArray old = byteio::readFile(folder + QStringLiteral("/board.bmp"));
        // Three bytes a pixel after the 54 bytes of headers (the shipped width pads no row).
        QCOMPARE(old.size(), boardSize.width() * boardSize.height() * 3 + 54);
        {
            resourcelimits::FileSizeLimit full(64 * 1024);
            QVERIFY(full.ok());
            QVERIFY(!keepBoard(folder, boardOf(qRgb(200, 100, 50))));
        }
        QCOMPARE(byteio::readFile(folder + QStringLiteral("/board.bmp")), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 QStringList{QStringLiteral("board.bmp")});
    }

    // A state folder that cannot be made (a file is in its way) keeps nothing and says so by the
    // result.
    void noFolderNoBoard()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("state"));
        QVERIFY(byteio::writeFile(file, "x"));
        QVERIFY(!keepBoard(file + QStringLiteral("/krelvo"), boardOf(qRgb(1, 1, 1))));
        QCOMPARE(byteio::readFile(file), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TestKeptBoard)
#include "test_kept_board.moc"
