// Saving and exporting onto a disk that is full or read-only: the cannot-create error, and the
// board file that was there before stays byte for byte. Uses a real tiny tmpfs where the machine
// lets us mount one; otherwise a process file-size limit stands in for the full disk.
#include "app/ui/Unit_MainWindow.h"
#include "files/logic/BoardFiles.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpWriter.h"
#include "platform/BoardLayout.h"
#include "platform/Canvas.h"
#include "support/BoardStub.h"
#include "support/Bytes.h"
#include "support/Fixtures.h"
#include "support/MainWindowProbe.h"
#include "support/ResourceLimits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// The board the program saves: the shipped layout's, without the tray.
const QSize boardSize(board::shippedLayout().width, board::shippedLayout().boardHeight());

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A tmpfs of `kb` KiB mounted on a fresh folder, unmounted again when it goes.
class TinyDisk {
public:
    explicit TinyDisk(int kb)
    {
        mounted_ = run(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=%1k").arg(kb), QStringLiteral("krelvo-test"), dir_.path()});
    }
    ~TinyDisk()
    {
        if (mounted_)
            run(QStringLiteral("umount"), {dir_.path()});
    }
    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    bool makeReadOnly()
    {
        return run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), dir_.path()});
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// Fills the disk holding `folder` up to its last few bytes.
void fillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
}

// Clicks the button of this text in each message box that opens and records the box's text.
QTimer* answerBoxes(QStringList* texts, QStringList answers)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [texts, answers]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        texts->append(box->text());
        const QString a = answers.isEmpty() ? QStringLiteral("OK") : answers.takeFirst();
        fixtures::clickButton(box, a);
    });
    timer->start(5);
    return timer;
}

} // namespace

class TestFailingDisk : public QObject {
    Q_OBJECT

private:
    // Saves the board over the title "board" in `folder` through the real dialog, answering yes.
    void saveOver(BoardStub& host, const QString& folder, QStringList* texts)
    {
        host.mode = TFileMode::Save;
        TfrmFiles dlg(host, folder);
        dlg.show();
        dlg.edtFileName->setText(QStringLiteral("board"));
        QTimer* t = answerBoxes(texts, {QStringLiteral("はい(&Y)"), QStringLiteral("OK")});
        dlg.btnOKClick();
        QTRY_COMPARE(texts->size(), 2);
        delete t;
        // The dialog stays open after the failure.
        QVERIFY(dlg.isVisible());
    }

    void prepareOldBoard(const QString& folder, QByteArray* old)
    {
        QImage board(boardSize, QImage::Format_RGB32);
        board.fill(qRgb(10, 20, 30));
        QVERIFY(writeBmpFile(board, folder + QStringLiteral("/board.bmp")));
        *old = byteio::readFile(folder + QStringLiteral("/board.bmp"));
        // Three bytes a pixel after the 54 bytes of headers (the shipped width pads no row).
        QCOMPARE(old->size(), boardSize.width() * boardSize.height() * 3 + 54);
    }

private slots:
    void initTestCase()
    {
        TinyDisk probe(64);
        mountable_ = probe.mounted();
        qInfo("real tmpfs mounts: %s", mountable_ ? "yes" : "no (file-size limit stands in)");
    }

    void saveOntoFullDiskKeepsOldBoard()
    {
        // Room for the old board and a little more, not for a second copy.
        TinyDisk disk(1100);
        const QString folder = disk.path();
        QByteArray old;
        prepareOldBoard(folder, &old);
        BoardStub host;
        host.image = QImage(boardSize, QImage::Format_RGB32);
        host.image.fill(qRgb(200, 100, 50));
        QStringList texts;
        if (disk.mounted()) {
            fillUp(folder);
            saveOver(host, folder, &texts);
        } else {
            resourcelimits::FileSizeLimit full(64 * 1024);
            QVERIFY(full.ok());
            saveOver(host, folder, &texts);
        }
        if (QTest::currentTestFailed())
            return;
        // The path, and the title in it, set apart from the sentence.
        QCOMPARE(texts.last(),
                 QStringLiteral("ファイル \u2068%1/\u2068board\u2069.bmp\u2069 を作成できません").arg(folder));
        QCOMPARE(byteio::readFile(folder + QStringLiteral("/board.bmp")), old);
        // Nothing half-written is left behind.
        QStringList expected{QStringLiteral("board.bmp")};
        if (disk.mounted())
            expected << QStringLiteral("filler");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void saveOntoReadOnlyDiskKeepsOldBoard()
    {
        if (!mountable_)
            QSKIP("this machine mounts no file systems; the full-disk case covers the failure path");
        TinyDisk disk(4096);
        const QString folder = disk.path();
        QByteArray old;
        prepareOldBoard(folder, &old);
        QVERIFY(disk.makeReadOnly());
        BoardStub host;
        host.image = QImage(boardSize, QImage::Format_RGB32);
        host.image.fill(qRgb(200, 100, 50));
        QStringList texts;
        saveOver(host, folder, &texts);
        if (QTest::currentTestFailed())
            return;
        // The path, and the title in it, set apart from the sentence.
        QCOMPARE(texts.last(),
                 QStringLiteral("ファイル \u2068%1/\u2068board\u2069.bmp\u2069 を作成できません").arg(folder));
        QCOMPARE(byteio::readFile(folder + QStringLiteral("/board.bmp")), old);
    }

    void exportOntoFullDiskKeepsOldFile()
    {
        TinyDisk disk(1100);
        const QString folder = disk.path();
        QByteArray old;
        prepareOldBoard(folder, &old);
        const QString target = folder + QStringLiteral("/board.bmp");
        QTemporaryDir work;
        QFile::copy(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"), work.filePath("start0.wav"));
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        TfrmMain w;
        QVERIFY(w.FormCreate());
        QDir::setCurrent(oldCwd);
        canvas::FillRect(w.state.bmpBoard, 0, 0, 100, 100, RGB(255, 255, 255));

        auto* finder = new QTimer;
        QObject::connect(finder, &QTimer::timeout, finder, [finder, target] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<QFileDialog*>(top); dlg && dlg->isVisible()) {
                    finder->stop();
                    finder->deleteLater();
                    dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
                    QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
                    return;
                }
        });
        finder->start(10);
        QStringList texts;
        QTimer* t = answerBoxes(&texts, {});
        if (disk.mounted()) {
            fillUp(folder);
            probes::runMenuCommand(w, "mnuToBMP");
        } else {
            resourcelimits::FileSizeLimit full(64 * 1024);
            QVERIFY(full.ok());
            probes::runMenuCommand(w, "mnuToBMP");
        }
        QTRY_COMPARE(texts.size(), 1);
        delete t;
        // The path is set apart from the sentence, as every outside name in a message is.
        QCOMPARE(texts.first(), QStringLiteral("ファイル \u2068%1\u2069 を作成できません").arg(target));
        QCOMPARE(byteio::readFile(target), old);
    }

private:
    bool mountable_ = false;
};

QTEST_MAIN(TestFailingDisk)
#include "test_failing_disk.moc"
