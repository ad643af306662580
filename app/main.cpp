// Krelvo's entry: the application, the main window, the board library dialog, the loop.
#include "app/ui/Unit_MainWindow.h"

#include <QApplication>
#include <QFont>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Krelvo"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    // Debian has no MS fonts; IPA's proportional Gothic has the same metrics.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    TfrmMain frmMain;
    if (!frmMain.FormCreate())
        return 1;
    frmMain.show();
    QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.createFiles(); });
    return app.exec();
}
