// The program's face: what stands in for it, and that the invisible bidirectional marks set around
// titles and paths in its messages change nothing of a line but its order.
#include "files/logic/BoardFiles.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

namespace {

struct Line {
    qreal height = 0, ascent = 0, descent = 0, width = 0;
    // Every glyph drawn that has ink, in the order laid out: face, index and place.
    QList<std::tuple<QString, quint32, QPointF>> inked;
};

Line laidOut(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Line out{line.height(), line.ascent(), line.descent(), line.naturalTextWidth(), {}};
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            if (!run.rawFont().boundingRect(glyphs[i]).isEmpty())
                out.inked.append({run.rawFont().familyName(), glyphs[i], places[i]});
    }
    std::sort(out.inked.begin(), out.inked.end(),
              [](const auto& a, const auto& b) { return std::get<2>(a).x() < std::get<2>(b).x(); });
    return out;
}

} // namespace

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpProgramFont(); }

    void programFaceIsTheProportionalGothic()
    {
        QCOMPARE(QFontInfo(programFont(19)).family(), ProgramFontSubstitute);
        QCOMPARE(QFontInfo(QApplication::font()).family(), ProgramFontSubstitute);
        QCOMPARE(QApplication::font().pixelSize(), 12);
    }

    void marksChangeNothingOfTheLine_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("seen");
        const QString title = QStringLiteral("abc 黒板");
        for (int size : {12, 19, 36}) {
            QTest::addRow("%d px, an isolated title", size)
                << size << QStringLiteral("\"") + isolated(title) + QStringLiteral(".bmp\"は存在しません")
                << QStringLiteral("\"") + title + QStringLiteral(".bmp\"は存在しません");
            QTest::addRow("%d px, a title holding every other mark", size) << size
                                                                           << QStringLiteral("12") + QChar(0x200E)
                    + QChar(0x202A) + QChar(0x202C) + QChar(0x2066) + QChar(0x2069) + QChar(0x200F) + QChar(0x061C)
                    + QChar(0x202D) + QStringLiteral("3") << QStringLiteral("123");
        }
    }

    // A face installed with the marks (Noto Sans Mono, fonts-noto-mono) was taken for them, and the
    // line grew to its height: 17 px instead of 13 at 12 px.
    void marksChangeNothingOfTheLine()
    {
        QFETCH(int, pixelSize);
        QFETCH(QString, text);
        QFETCH(QString, seen);
        QStringList facesWithMarks;
        for (const QString& family : QFontDatabase::families())
            if (family != InvisibleMarksFamily && QRawFont::fromFont(QFont(family)).supportsCharacter(0x2068))
                facesWithMarks << family;
        QVERIFY2(!facesWithMarks.isEmpty(),
                 "no installed face has the isolation marks, so this proves nothing (tools/deps.sh installs "
                 "fonts-noto-mono)");

        const QFont font = programFont(pixelSize);
        const Line marked = laidOut(text, font);
        const Line plain = laidOut(seen, font);
        QCOMPARE(marked.height, plain.height);
        QCOMPARE(marked.ascent, plain.ascent);
        QCOMPARE(marked.descent, plain.descent);
        QCOMPARE(marked.width, plain.width);
        QCOMPARE(marked.inked, plain.inked);
    }
};

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
