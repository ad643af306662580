// The board kept across runs: written whole to the user's state folder when the program ends, and
// put up again at the next start.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The kept board's file name in its folder.
inline constexpr char keptBoardName[] = "board.bmp";

// Writes `board` as `folder` + keptBoardName, made (0700) when missing; the file is replaced only
// once the new one is whole on the disk, so a failure (a full disk) leaves the old board as it was.
// False on any failure.
bool keepBoard(const QString& folder, const QImage& board);

// The kept board in `folder` when it is a BMP of `size`, read as strictly as the library reads its
// boards; nothing when there is none. A file there that is no such board (damaged, of another
// size, a link, unreadable) gives nothing too, and `problem` gets the line that says so.
std::optional<QImage> keptBoard(const QString& folder, QSize size, QString* problem);
