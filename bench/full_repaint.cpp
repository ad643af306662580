// The yardstick for drawing: a plain Qt widget that keeps an 800x480 image, paints a 6x6 dab into it
// on every move with a button held, and repaints the whole image 60 times a second. With
// --no-repaint it only takes the input: the floor any Qt program pays for the same strokes. With
// --dab-only it shows each dab and nothing else, as soon as the moves queued with it are handled
// (an update of the dab's rectangle): the least a program that shows ink at once has to do.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

class FullRepaint final : public QWidget {
public:
    enum class Mode { FullRepaint, InputAlone, DabOnly };
    explicit FullRepaint(Mode mode) : mode_(mode)
    {
        setWindowTitle(QStringLiteral("FullRepaint"));
        setFixedSize(800, 480);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        image_.fill(QColor(0, 80, 0));
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        if (mode == Mode::FullRepaint)
            timer_.start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() == Qt::NoButton)
            return;
        const QPoint p = e->position().toPoint();
        QPainter(&image_).fillRect(p.x() - 3, p.y() - 3, 6, 6, Qt::white);
        if (mode_ == Mode::DabOnly)
            update(p.x() - 3, p.y() - 3, 6, 6);
    }

private:
    Mode mode_;
    QImage image_{800, 480, QImage::Format_RGB32};
    QTimer timer_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    FullRepaint w(args.contains(QStringLiteral("--no-repaint"))     ? FullRepaint::Mode::InputAlone
                      : args.contains(QStringLiteral("--dab-only")) ? FullRepaint::Mode::DabOnly
                                                                    : FullRepaint::Mode::FullRepaint);
    QRect r(QPoint(0, 0), w.size());
    r.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    w.move(r.topLeft());
    w.show();
    return app.exec();
}
