// The yardstick for start-up: the least Qt program that shows an 800x480 board-green window.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class Bare final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 80, 0)); }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bare w;
    w.setWindowTitle(QStringLiteral("Bare"));
    w.setFixedSize(800, 480);
    QRect r(QPoint(0, 0), w.size());
    r.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    w.move(r.topLeft());
    w.show();
    return app.exec();
}
