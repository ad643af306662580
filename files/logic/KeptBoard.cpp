// The board kept across runs, through the library's own file rules.
#include "files/logic/KeptBoard.h"

#include "files/logic/BoardFiles.h"
#include "platform/Language.h"
#include "platform/Settings.h"

#include <QFile>

bool keepBoard(const QString& folder, const QImage& board)
{
    const BoardLibrary state(folder);
    return state.create() && state.save(keptBoardName, board, Publish::Replace) == WriteOutcome::Written;
}

std::optional<QImage> keptBoard(const QString& folder, QSize size, QString* problem)
{
    const BoardLibrary state(folder);
    // Only a regular file is read: a link or a pipe put there is never followed or waited on.
    switch (state.find(keptBoardName)) {
    case BoardKind::Missing:
        return std::nullopt;
    case BoardKind::Other:
        *problem = i18n::translateEarly(
                       "KeptBoard",
                       QT_TRANSLATE_NOOP("KeptBoard",
                                         "krelvo: 残しておいた黒板「%1」はふつうのファイルではないので使いません。"))
                       .arg(settings::shown(QFile::encodeName(state.folder() + QLatin1String(keptBoardName)), 200));
        return std::nullopt;
    case BoardKind::Board:
        break;
    }
    LoadedBoard loaded = state.load(keptBoardName, size);
    if (loaded.outcome == LoadedBoard::Loaded)
        return std::move(loaded.image);
    if (loaded.outcome != LoadedBoard::Missing)
        *problem = i18n::translateEarly(
                       "KeptBoard",
                       QT_TRANSLATE_NOOP("KeptBoard", "krelvo: 残しておいた黒板「%1」を読めないので使いません。"))
                       .arg(settings::shown(QFile::encodeName(state.folder() + QLatin1String(keptBoardName)), 200));
    return std::nullopt;
}
