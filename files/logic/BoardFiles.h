// The board library: which titles name a board, what the folder lists, and how a board is found,
// loaded and saved there without ever following a link.
#pragma once

#include "platform/SafeFiles.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// One board of the library as its list shows it.
struct BoardEntry {
    QString title;       // the file's name without ".bmp"; bytes that are no UTF-8 show as U+FFFD
    QByteArray fileName; // the file's own name in the folder, byte for byte
};

// The boards of a library as its list shows them, packed for a large folder: the file names lie
// one after another in one block, and a title is spelt from its name only when it is asked for.
class BoardNames {
public:
    int size() const { return int(ends_.size()); }
    bool isEmpty() const { return ends_.empty(); }
    // The file's own name in the folder, byte for byte.
    QByteArray fileName(int i) const;
    // The name without ".bmp"; bytes that are no UTF-8 show as U+FFFD.
    QString title(int i) const;
    // Forgets every name and gives the memory back.
    void release();

private:
    friend class BoardLibrary;
    void append(const char* name, qsizetype length);

    QByteArray names_;
    std::vector<qsizetype> ends_; // where each name ends in names_
};

// What a name in the library is: a board, nothing, or something that is never a board (a link,
// whatever it points at, a folder, a pipe, a socket or a device).
enum class BoardKind { Missing, Board, Other };

struct LoadedBoard {
    enum Outcome { Loaded, Missing, CannotOpen, Invalid, WrongSize };
    Outcome outcome = Missing;
    QImage image; // Format_RGB32 when Loaded
};

class BoardLibrary {
public:
    explicit BoardLibrary(const QString& folder);

    // The folder, ending in '/'.
    const QString& folder() const { return folder_; }
    // Creates the folder, and its parents, when it is missing; false when it is not there afterwards.
    bool create() const;
    // The regular files named *.bmp (case-sensitive, hidden ones included), in the order the folder
    // delivers them. Links, pipes and the like are left out, since they never load; so are "..bmp"
    // and "...bmp", whose titles "." and ".." are refused.
    QList<BoardEntry> entries() const;
    // The same boards in one pass of the folder, with no work per file beyond its name.
    BoardNames names() const;

    BoardKind find(const QByteArray& fileName) const;
    // With `boardSize`, a board of another size is WrongSize as soon as its headers are read: no
    // room is made for pixels that could never be put up.
    LoadedBoard load(const QByteArray& fileName, std::optional<QSize> boardSize = std::nullopt) const;
    // Writes the board under `fileName` (see writeFileAtomically for `publish`).
    WriteOutcome save(const QByteArray& fileName, const QImage& board, Publish publish) const;

private:
    QByteArray pathOf(const QByteArray& fileName) const;

    QString folder_;
};

// A title names a file inside the library folder: it holds no "/" and no NUL, and is neither "."
// nor "..". Everything else, a backslash included, is an ordinary character of a file name here.
bool titleIsSafe(const QString& title);

// The file name a typed title gives its board (title + ".bmp"); nullopt when the title is refused.
std::optional<QByteArray> boardFileName(const QString& title);

// library folder + title + ".bmp".
QString titlePath(const QString& folder, const QString& title);

// `text` set apart from the sentence around it (U+2068 ... U+2069), so that whatever direction
// marks it holds cannot reorder that sentence.
QString isolated(const QString& text);

// titlePath as a sentence shows it: the title set apart inside the path, and the path, which holds
// the folder from the environment, set apart in the sentence.
QString shownTitlePath(const QString& folder, const QString& title);

// The texts the library reports, in the language the program speaks (as written here in Japanese).
QString cannotOpenText(const QString& path);   // "ファイル %s は開けません"
QString invalidImageText();                    // "ビットマップイメージが不正です"
QString cannotCreateText(const QString& path); // "ファイル %s を作成できません"
