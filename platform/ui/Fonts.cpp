// The face every text of the program is set in.
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QList>
#include <QPair>
#include <QtEndian>

#include <algorithm>

const QString ProgramFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
const QString ProgramFontSubstitute = QStringLiteral("IPAPGothic");
const QString InvisibleMarksFamily = QStringLiteral("Krelvo Invisible Marks");

namespace {

// The bidirectional formatting characters: the isolation marks set around every title and path
// in a message, and the marks, embeddings and overrides a title may hold itself. And a space:
// the shaper draws an invisible character as the face's space, and without one it drops the
// character, and Qt then gives its neighbours the wrong glyphs.
const QList<QPair<char16_t, char16_t>> kInvisibleMarks = {
    {0x0020, 0x0020}, // space
    {0x061C, 0x061C}, // Arabic letter mark
    {0x200E, 0x200F}, // left-to-right and right-to-left marks
    {0x202A, 0x202E}, // embeddings, their pop, overrides
    {0x2066, 0x2069}, // isolates and their pop
};

// Big-endian writers for the font's tables.
void put16(QByteArray& out, quint32 value)
{
    const quint16 be = qToBigEndian(quint16(value));
    out.append(reinterpret_cast<const char*>(&be), 2);
}

void put32(QByteArray& out, quint32 value)
{
    const quint32 be = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&be), 4);
}

quint32 tableChecksum(QByteArray table)
{
    table.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4)
        sum += qFromBigEndian<quint32>(table.constData() + i);
    return sum;
}

// The largest power of two not above `n`, and its exponent: the binary-search fields of a font.
QPair<int, int> searchFields(int n)
{
    int power = 1, exponent = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++exponent;
    }
    return {power, exponent};
}

// The family name in the name table, as Windows and fontconfig read it.
QByteArray nameTable()
{
    const QList<QPair<int, QString>> names = {{1, InvisibleMarksFamily},
                                              {2, QStringLiteral("Regular")},
                                              {4, InvisibleMarksFamily},
                                              {6, QStringLiteral("KrelvoInvisibleMarks")}};
    QByteArray strings;
    QByteArray out;
    put16(out, 0);
    put16(out, quint32(names.size()));
    put16(out, quint32(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text)
            put16(utf16, c.unicode());
        put16(out, 3);      // Windows
        put16(out, 1);      // Unicode BMP
        put16(out, 0x0409); // English
        put16(out, quint32(id));
        put16(out, quint32(utf16.size()));
        put16(out, quint32(strings.size()));
        strings += utf16;
    }
    return out + strings;
}

// A cmap of one format-4 subtable: each range of marks to consecutive glyphs from 1 on.
QByteArray cmapTable()
{
    QList<QPair<char16_t, char16_t>> segments = kInvisibleMarks;
    segments.append({0xFFFF, 0xFFFF});
    const int segCount = int(segments.size());
    const auto [power, exponent] = searchFields(segCount);
    QByteArray ends, starts, deltas, offsets;
    int glyph = 1;
    for (const auto& [first, last] : segments) {
        put16(ends, last);
        put16(starts, first);
        // The closing segment maps 0xFFFF to glyph 0, as the format asks.
        put16(deltas, first == 0xFFFF ? 1 : quint32(glyph - first) & 0xFFFF);
        put16(offsets, 0);
        if (first != 0xFFFF)
            glyph += last - first + 1;
    }
    QByteArray sub;
    put16(sub, 4);
    put16(sub, quint32(16 + 8 * segCount));
    put16(sub, 0);
    put16(sub, quint32(2 * segCount));
    put16(sub, quint32(2 * power));
    put16(sub, quint32(exponent));
    put16(sub, quint32(2 * segCount - 2 * power));
    sub += ends;
    put16(sub, 0);
    sub += starts + deltas + offsets;
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 3); // Windows
    put16(out, 1); // Unicode BMP
    put32(out, 12);
    return out + sub;
}

// A TrueType face whose only characters are the invisible marks: every glyph empty and of no
// advance, and the face's line a single unit of its em high, lower than any text face's.
QByteArray invisibleMarksFace()
{
    int glyphs = 1;
    for (const auto& [first, last] : kInvisibleMarks)
        glyphs += last - first + 1;
    constexpr int unitsPerEm = 1000;

    QByteArray head;
    put32(head, 0x00010000);
    put32(head, 0x00010000);
    put32(head, 0); // checksum adjustment, filled in below
    put32(head, 0x5F0F3CF5);
    put16(head, 0x000B);
    put16(head, unitsPerEm);
    head.append(QByteArray(16, '\0')); // created, modified
    head.append(QByteArray(8, '\0'));  // bounding box
    put16(head, 0);                    // style
    put16(head, 8);                    // smallest readable size
    put16(head, 2);
    put16(head, 0); // short offsets in loca
    put16(head, 0);

    QByteArray hhea;
    put32(hhea, 0x00010000);
    put16(hhea, 1); // ascender
    put16(hhea, 0); // descender
    put16(hhea, 0); // line gap
    put16(hhea, 0); // widest advance
    hhea.append(QByteArray(6, '\0'));
    put16(hhea, 1); // caret upright
    hhea.append(QByteArray(14, '\0'));
    put16(hhea, quint32(glyphs));

    QByteArray maxp;
    put32(maxp, 0x00010000);
    put16(maxp, quint32(glyphs));
    for (int field : {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})
        put16(maxp, quint32(field));

    QByteArray hmtx(4 * glyphs, '\0');
    QByteArray loca(2 * (glyphs + 1), '\0');

    QByteArray os2;
    put16(os2, 1);
    put16(os2, 0);   // average width
    put16(os2, 400); // weight
    put16(os2, 5);   // width
    put16(os2, 0);   // embedding allowed
    os2.append(QByteArray(20, '\0'));
    put16(os2, 0);                    // family class
    os2.append(QByteArray(10, '\0')); // PANOSE
    put32(os2, 0);
    put32(os2, 0);
    put32(os2, 0);
    put32(os2, 0);
    os2.append("NONE", 4);
    put16(os2, 0x40); // regular
    put16(os2, kInvisibleMarks.first().first);
    put16(os2, kInvisibleMarks.last().second);
    put16(os2, 1); // typographic ascender, descender, line gap
    put16(os2, 0);
    put16(os2, 0);
    put16(os2, 1); // Windows ascent and descent
    put16(os2, 0);
    put32(os2, 1);
    put32(os2, 0);

    QByteArray post;
    put32(post, 0x00030000);
    post.append(QByteArray(28, '\0'));

    const QList<QPair<QByteArray, QByteArray>> tables = {
        {"OS/2", os2},  {"cmap", cmapTable()}, {"glyf", {}},   {"head", head},        {"hhea", hhea},
        {"hmtx", hmtx}, {"loca", loca},        {"maxp", maxp}, {"name", nameTable()}, {"post", post},
    };
    const int count = int(tables.size());
    const auto [power, exponent] = searchFields(count);
    QByteArray font;
    put32(font, 0x00010000);
    put16(font, quint32(count));
    put16(font, quint32(16 * power));
    put16(font, quint32(exponent));
    put16(font, quint32(16 * count - 16 * power));
    QByteArray body;
    qsizetype headAt = 0;
    const qsizetype bodyStart = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        font.append(tag);
        put32(font, tableChecksum(data));
        put32(font, quint32(bodyStart + body.size()));
        put32(font, quint32(data.size()));
        if (tag == "head")
            headAt = bodyStart + body.size();
        body += data;
        body.append(QByteArray((4 - body.size() % 4) % 4, '\0'));
    }
    font += body;
    const quint32 adjustment = 0xB1B0AFBA - tableChecksum(font);
    qToBigEndian(adjustment, font.data() + headAt + 8);
    return font;
}

} // namespace

void installInvisibleMarksFace()
{
    static int id = -1;
    if (id < 0)
        id = QFontDatabase::addApplicationFontFromData(invisibleMarksFace());
}

QFont programFont(int pixelSize)
{
    QFont font(ProgramFontFamily);
    font.setPixelSize(pixelSize);
    return font;
}

void installFontSubstitute()
{
    // The bidirectional marks have no glyph in the program's face. Left to the system's fallback,
    // they are taken from whichever installed face has glyphs for them (Noto Sans Mono, for one),
    // and a line holding them grows to that face's height: a box with a title in its sentence
    // came out taller than the same box without. Our own face of empty marks, listed after the
    // substitute, is the first fallback instead.
    installInvisibleMarksFace();
    QFont::removeSubstitutions(ProgramFontFamily);
    QFont::insertSubstitutions(ProgramFontFamily, {ProgramFontSubstitute, InvisibleMarksFamily});
}

void setUpProgramFont()
{
    installFontSubstitute();
    QApplication::setFont(programFont(12));
}
