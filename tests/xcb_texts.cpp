// Every label and button of the program's boxes and dialogs shows its text whole at a desktop's
// scale, in Japanese and in English. The suite runs on an X server whose Xft.dpi it sets
// (KRELVO_TEST_DPI) before the application starts the way the program starts (whole factors,
// logical DPI at its base, the program's face, the language the environment chooses, with Qt's own
// texts following); it then opens every box and dialog over the real main window and checks each
// text against the room its widget draws it in, clipped by every parent. KRELVO_TEST_LANGUAGE
// ("en" or "ja") names the language the environment must have chosen.
#include "app/ui/Unit_MainWindow.h"
#include "files/ui/Unit_Files.h"
#include "platform/BmpWriter.h"
#include "platform/Language.h"
#include "platform/Scaling.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Fonts.h"
#include "support/E2e.h"
#include "support/FixedClock.h"
#include "support/WorkDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

int testDpi()
{
    return qEnvironmentVariableIntValue("KRELVO_TEST_DPI");
}

// The language the program speaks in this run.
i18n::Language spoken = i18n::Language::Japanese;

// A text as the program shows it in this run's language.
QString said(const QString& japanese, const QString& english)
{
    return spoken == i18n::Language::English ? english : japanese;
}

// One text of a window: where it is drawn whole and what of it can be seen, in the window's
// coordinates.
struct TextRoom {
    QString widget; // class and object name
    QString text;
    QRect needs; // the ink of the text drawn whole
    QRect shown; // the widget's room for it, clipped by the widget's parents and the window
    bool fits() const { return !needs.isEmpty() && shown.contains(needs); }
    QString describe() const
    {
        return QStringLiteral("%1 \"%2\": needs %3x%4 at (%5, %6), shows %7x%8 at (%9, %10)")
            .arg(widget, text)
            .arg(needs.width())
            .arg(needs.height())
            .arg(needs.x())
            .arg(needs.y())
            .arg(shown.width())
            .arg(shown.height())
            .arg(shown.x())
            .arg(shown.y());
    }
};

QString nameOf(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

// `r` (in `w`'s coordinates) as the window shows it: in the window's coordinates, cut by the rect
// of `w` and of each parent up to the window.
QRect visiblePart(const QWidget* w, const QRect& r, const QWidget* window)
{
    QRect part = r.intersected(w->rect()).translated(w->mapTo(window, QPoint(0, 0)));
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        part &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return part & window->rect();
}

QRect inWindow(const QWidget* w, const QRect& r, const QWidget* window)
{
    return r.translated(w->mapTo(window, QPoint(0, 0)));
}

// The ink of `text` drawn in `font` into `room` with `flags`, as a widget draws it, at the device
// pixel ratio `dpr`: the rect its pixels cover, in the room's coordinates (whole logical pixels
// around them). A text drawn whole needs this much, whatever the font's line box says.
// The rect the pixels other than white cover in `img` (drawn at `dpr`), in whole logical pixels
// around them, moved by `origin`.
QRect inkIn(const QImage& img, qreal dpr, QPoint origin)
{
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xffffff) != 0xffffff) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    if (right < 0)
        return {};
    const QRectF device(left, top, right - left + 1, bottom - top + 1);
    const QRectF logical(device.topLeft() / dpr, device.size() / dpr);
    return logical.toAlignedRect().translated(origin);
}

// A white canvas around `room`, with room enough for whatever spills out of it on any side.
struct Canvas {
    Canvas(const QRect& room, const QFont& font, const QString& text, qreal dpr)
    {
        const QFontMetrics fm(font);
        const int spare = 2 * fm.height() + fm.maxWidth() + fm.horizontalAdvance(text);
        area = room.adjusted(-spare, -spare, spare, spare);
        img = QImage((QSizeF(area.size()) * dpr).toSize(), QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
    }
    QRect area;
    QImage img;
};

// The ink of `text` drawn in `font` into `room` with `flags`, as the style draws a widget's text,
// at the device pixel ratio `dpr`, in the room's coordinates. A text drawn whole needs this much,
// whatever the font's line box says.
QRect inkOf(const QFont& font, const QRect& room, int flags, const QString& text, qreal dpr)
{
    Canvas canvas(room, font, text, dpr);
    QPainter painter(&canvas.img);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(room.translated(-canvas.area.topLeft()), flags, text);
    painter.end();
    return inkIn(canvas.img, dpr, canvas.area.topLeft());
}

// A label draws its text in its contents rect less its margin, aligned as it is told, wrapped
// where it wraps words, with mnemonics shown where it has a buddy; what lies in the label can be
// seen.
TextRoom labelRoom(const QLabel* label, const QWidget* window)
{
    const int m = label->margin();
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    const qreal dpr = window->devicePixelRatioF();
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const bool selectable = label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!rich && !selectable) {
        int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment()));
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        flags |= label->buddy() ? Qt::TextShowMnemonic : 0;
        const QRect ink = inkOf(label->font(), room, flags, label->text(), dpr);
        return {nameOf(label), label->text(), inWindow(label, ink, window), visiblePart(label, label->rect(), window)};
    }
    // A label whose text is rich or can be selected (the message boxes') lays it out as a document as wide
    // as the room, placed in the room's middle height and clipped to a rect of the room's size
    // from there.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(label->font());
    QTextOption option(label->alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    doc.setDefaultTextOption(option);
    if (label->textFormat() == Qt::PlainText)
        doc.setPlainText(label->text());
    else
        doc.setHtml(label->text());
    doc.setTextWidth(room.width());
    const qreal height = doc.size().height();
    qreal below = 0;
    if (label->alignment() & Qt::AlignVCenter)
        below = qMax((room.height() - height) / 2, qreal(0));
    else if (label->alignment() & Qt::AlignBottom)
        below = qMax(room.height() - height, qreal(0));
    const QRect laidOut(room.x(), int(below + room.y()), room.width(), room.height());
    Canvas canvas(laidOut, label->font(), label->text(), dpr);
    QPainter painter(&canvas.img);
    painter.translate(laidOut.topLeft() - canvas.area.topLeft());
    doc.drawContents(&painter);
    painter.end();
    const QRect ink = inkIn(canvas.img, dpr, canvas.area.topLeft());
    return {nameOf(label), label->text(), inWindow(label, ink, window), visiblePart(label, laidOut, window)};
}

// A push button draws its text (after its icon) centred in the style's contents rect of the
// button, inside its bevel.
TextRoom buttonRoom(const QPushButton* b, const QWidget* window)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    QRect room = contents;
    if (!b->icon().isNull())
        room.setLeft(room.left() + b->iconSize().width() + 4);
    const QRect ink
        = inkOf(b->font(), room, Qt::AlignCenter | Qt::TextShowMnemonic, b->text(), window->devicePixelRatioF());
    return {nameOf(b), b->text(), inWindow(b, ink, window), visiblePart(b, contents, window)};
}

// A line edit draws one line of the font's height, centred in the style's contents rect less the
// text margins and clipped to it; a text longer than the box scrolls.
TextRoom lineEditRoom(const QLineEdit* edit, const QWidget* window)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect clip
        = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(edit->textMargins());
    const QFontMetrics fm = edit->fontMetrics();
    const QRect line(clip.x() + 2, clip.y() + (clip.height() - fm.height() + 1) / 2, fm.horizontalAdvance(edit->text()),
                     fm.height());
    QRect ink = inkOf(edit->font(), line, Qt::AlignLeft | Qt::AlignTop, edit->text(), window->devicePixelRatioF());
    // Only the height can be short: the box scrolls a long text sideways.
    ink.setRight(qMin(ink.right(), clip.right()));
    return {nameOf(edit), edit->text(), inWindow(edit, ink, window), visiblePart(edit, clip, window)};
}

// A combo box draws the chosen item's text left in the style's edit field, a pixel in from each
// side, clipped to the field; every item may be the chosen one.
QList<TextRoom> comboRooms(const QComboBox* combo, const QWidget* window)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.iconSize = combo->iconSize();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    QList<TextRoom> rooms;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        QRect room = field.adjusted(1, 0, -1, 0);
        if (!combo->itemIcon(i).isNull())
            room.setLeft(room.left() + combo->iconSize().width() + 4);
        const QRect ink
            = inkOf(combo->font(), room, Qt::AlignLeft | Qt::AlignVCenter, text, window->devicePixelRatioF());
        rooms.append({nameOf(combo), text, inWindow(combo, ink, window), visiblePart(combo, field, window)});
    }
    return rooms;
}

// An item view's rows in sight: each as wide as its delegate asks (or the view elides it), its
// text's ink inside the row's height; and a header's sections as wide as their labels ask.
QList<TextRoom> itemViewRooms(const QAbstractItemView* view, const QWidget* window)
{
    QList<TextRoom> rooms;
    const QWidget* port = view->viewport();
    const QAbstractItemModel* model = view->model();
    if (!model)
        return rooms;
    QStyleOptionViewItem opt;
    opt.initFrom(port);
    opt.font = view->font();
    opt.fontMetrics = view->fontMetrics();
    const int iconSide = view->iconSize().isValid()
        ? view->iconSize().width()
        : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    opt.decorationSize = QSize(iconSide, iconSide);
    opt.decorationPosition = QStyleOptionViewItem::Left;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.features = QStyleOptionViewItem::HasDisplay;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < qMin(model->rowCount(root), 200); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        const QRect rect = view->visualRect(index);
        if (rect.isEmpty() || !port->rect().intersects(rect))
            continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        opt.rect = rect;
        const QSize wanted = view->itemDelegateForIndex(index)->sizeHint(opt, index);
        QRect ink = inkOf(view->font(), rect, Qt::AlignLeft | Qt::AlignVCenter, text, window->devicePixelRatioF());
        // Across, the row must be as wide as its delegate lays out its icon and text.
        ink.setLeft(rect.left());
        ink.setRight(rect.left() + wanted.width() - 1);
        rooms.append({nameOf(view) + QStringLiteral(" row"), text, inWindow(port, ink, window),
                      visiblePart(port, rect, window)});
    }
    return rooms;
}

QList<TextRoom> headerRooms(const QHeaderView* header, const QWidget* window)
{
    QList<TextRoom> rooms;
    const QWidget* port = header->viewport();
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const QString text
            = header->model() ? header->model()->headerData(i, header->orientation()).toString() : QString();
        const int at = header->sectionViewportPosition(i);
        if (text.isEmpty() || at >= port->width())
            continue;
        const QRect section(at, 0, header->sectionSize(i), port->height());
        const QRect needs(at, 0, header->sectionSizeHint(i), port->height());
        rooms.append({nameOf(header) + QStringLiteral(" section"), text, inWindow(port, needs, window),
                      visiblePart(port, section, window)});
    }
    return rooms;
}

// Every text of the window's visible labels, buttons, title boxes, combo boxes, lists and headers.
QList<TextRoom> textRooms(QWidget* window)
{
    QList<TextRoom> rooms;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().isEmpty())
                rooms.append(labelRoom(label, window));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (!button->text().isEmpty())
                rooms.append(buttonRoom(button, window));
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            // The file dialog's tool buttons show icons only; one that shows a text needs its size.
            if (tool->toolButtonStyle() != Qt::ToolButtonIconOnly && !tool->text().isEmpty())
                rooms.append({nameOf(tool), tool->text(), inWindow(tool, QRect(QPoint(0, 0), tool->sizeHint()), window),
                              visiblePart(tool, tool->rect(), window)});
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (!edit->text().isEmpty())
                rooms.append(lineEditRoom(edit, window));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The file dialog's folder box shows the path of the folder, the user's, not a text of ours.
            if (!combo->isEditable() && combo->objectName() != QLatin1String("lookInCombo"))
                rooms.append(comboRooms(combo, window));
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            rooms.append(headerRooms(header, window));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            rooms.append(itemViewRooms(view, window));
        }
    }
    return rooms;
}

// Hands each modal window that opens, once it is on the screen, to the next of `steps`; each step
// looks at its window and closes it (or leads to the next).
class ModalSteps : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalSteps(QList<Step> steps) : steps_(std::move(steps))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }
    int left() const { return int(steps_.size()); }
    QStringList unexpected;

private:
    void poll()
    {
        // A window is new each time it becomes the active modal one: a dialog is handed over again
        // once the box it opened has closed. A box gone is gone, whatever takes its address next.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == current_)
            return;
        if (!modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        current_ = modal;
        QPointer<QWidget> window = modal;
        if (steps_.isEmpty()) {
            unexpected.append(modal->windowTitle());
            QTimer::singleShot(0, modal, [window] {
                if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                    dialog->reject();
                else if (window)
                    window->close();
            });
            return;
        }
        // A step may open the next window, whose loop runs inside it: it runs outside this poll,
        // which goes on meanwhile.
        Step step = steps_.takeFirst();
        QTimer::singleShot(0, modal, [window, step] {
            if (window)
                step(window);
        });
    }

    QPointer<QWidget> current_;
    QList<Step> steps_;
    QTimer timer_;
};

// What a check found: every text it looked at, by window.
struct Seen {
    QString window;
    QList<TextRoom> texts;
};

QString cutTexts(const QList<Seen>& seen)
{
    QStringList cut;
    for (const Seen& s : seen)
        for (const TextRoom& t : s.texts)
            if (!t.fits())
                cut.append(s.window + QStringLiteral(": ") + t.describe());
    if (qEnvironmentVariableIsSet("KRELVO_TEXTS_LIST"))
        for (const Seen& s : seen)
            for (const TextRoom& t : s.texts)
                qInfo("%d dpi %s: %s", testDpi(), qPrintable(s.window), qPrintable(t.describe()));
    return cut.join(QLatin1Char('\n'));
}

// The texts a window must have been seen with, so that a check that found nothing cannot pass.
QString missingTexts(const Seen& seen, const QStringList& expected)
{
    QStringList found;
    for (const TextRoom& t : seen.texts)
        found.append(t.text);
    QStringList missing;
    for (const QString& e : expected)
        if (!found.contains(e))
            missing.append(e);
    return missing.isEmpty() ? QString()
                             : seen.window + QStringLiteral(" lacks ") + missing.join(QStringLiteral(", "))
            + QStringLiteral("; has ") + found.join(QStringLiteral(", "));
}

QAbstractButton* buttonWithText(QWidget* window, const QString& text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The box's one step: its texts looked at, then the button `answer` pressed.
ModalSteps::Step lookAndAnswer(QList<Seen>& seen, const QString& answer)
{
    return [&seen, answer](QWidget* window) {
        seen.append({window->windowTitle(), textRooms(window)});
        if (QAbstractButton* b = buttonWithText(window, answer))
            b->click();
        else
            window->close();
    };
}

// The whole scale a desktop's dpi gives, as the program rounds it.
int expectedScale(int dpi)
{
    return scaling::wholeScale(dpi / 96.0);
}

} // namespace

class XcbTexts : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkDir> wd_;
    FixedClock day_{QDate(2026, 12, 15)};
    std::unique_ptr<TfrmMain> w_;
    QList<Seen> startBox_;

private slots:
    // Started without its chalk sound, the program says so in a box that stands on its own.
    void initTestCase()
    {
        QVERIFY2(testDpi() > 0, "KRELVO_TEST_DPI names the desktop's dpi");
        wd_ = std::make_unique<WorkDir>(false);
        w_ = std::make_unique<TfrmMain>(day_);
        ModalSteps steps({lookAndAnswer(startBox_, QStringLiteral("OK"))});
        QVERIFY(w_->FormCreate());
        QCOMPARE(steps.left(), 0);
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }

    void cleanupTestCase()
    {
        w_.reset();
        wd_.reset();
    }

    // The desktop's dpi reached the program: the board is shown at its whole scale.
    void desktopScaleApplies() { QCOMPARE(w_->devicePixelRatio(), expectedScale(testDpi())); }

    // The popup menu: each command's ink in its row as wide as the command drawn whole, since the
    // style elides a caption too long for its row in the middle.
    void popupMenuShowsWhole()
    {
        auto* pop = w_->findChild<QMenu*>(QStringLiteral("pop"));
        QVERIFY(pop);
        pop->popup(w_->mapToGlobal(QPoint(700, 300)));
        QVERIFY(QTest::qWaitForWindowExposed(pop));
        const qreal dpr = pop->devicePixelRatioF();
        const QImage shown = pop->grab().toImage();
        // The menu's frame, next to the first and last rows and at each row's ends, is no text.
        const int frame = 3;
        QStringList cut;
        int captions = 0;
        for (QAction* action : pop->actions()) {
            if (action->isSeparator())
                continue;
            ++captions;
            const QRect row = pop->actionGeometry(action).adjusted(frame, frame, -frame, -frame);
            const QRect device(QPointF(row.topLeft() * dpr).toPoint(), (QSizeF(row.size()) * dpr).toSize());
            // The row's background: its most common colour.
            QHash<QRgb, int> counts;
            for (int y = device.top(); y <= device.bottom(); ++y)
                for (int x = device.left(); x <= device.right(); ++x)
                    ++counts[shown.pixel(x, y)];
            QRgb background = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(background))
                    background = it.key();
            int left = device.right() + 1, right = device.left() - 1;
            for (int y = device.top(); y <= device.bottom(); ++y)
                for (int x = device.left(); x <= device.right(); ++x)
                    if ((shown.pixel(x, y) & 0xffffff) != (background & 0xffffff)) {
                        left = qMin(left, x);
                        right = qMax(right, x);
                    }
            const qreal inked = right >= left ? (right - left + 1) / dpr : 0;
            const int whole = inkOf(pop->font(), QRect(0, 0, 1000, 100),
                                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, action->text(), dpr)
                                  .width();
            const QString text = action->text();
            if (qAbs(inked - whole) > 1.0)
                cut.append(QStringLiteral("\"%1\": %2 px of ink in its row of %3, %4 px drawn whole")
                               .arg(text)
                               .arg(inked)
                               .arg(row.width())
                               .arg(whole));
            if (qEnvironmentVariableIsSet("KRELVO_TEXTS_LIST"))
                qInfo("%d dpi menu \"%s\": %g px of ink in its row of %d, %d px drawn whole", testDpi(),
                      qPrintable(text), inked, row.width(), whole);
        }
        pop->hide();
        QCOMPARE(captions, 6);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void missingSoundBoxShowsWhole()
    {
        QCOMPARE(startBox_.size(), 1);
        const QString missing = missingTexts(
            startBox_.constFirst(),
            {said(QStringLiteral("\"Start0.wav\"がありません"), QStringLiteral("\"Start0.wav\" is not there.")),
             QStringLiteral("OK")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString cut = cutTexts(startBox_);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // The erase-all question, from the menu's command.
    void eraseQuestionShowsWhole()
    {
        QList<Seen> seen;
        ModalSteps steps({lookAndAnswer(seen, said(QStringLiteral("いいえ(&N)"), QStringLiteral("&No")))});
        auto* command = w_->findChild<QAction*>(QStringLiteral("mnuAllDel"));
        QVERIFY(command);
        command->trigger();
        QCOMPARE(steps.left(), 0);
        QVERIFY2(steps.unexpected.isEmpty(), qPrintable(steps.unexpected.join(QLatin1Char(','))));
        QCOMPARE(seen.size(), 1);
        const QString missing
            = missingTexts(seen.constFirst(),
                           {said(QStringLiteral("黒板にかかれている内容をすべて消します。\nよろしいですか？"),
                                 QStringLiteral("Everything written on the board will be erased.\nIs that OK?")),
                            said(QStringLiteral("はい(&Y)"), QStringLiteral("&Yes")),
                            said(QStringLiteral("いいえ(&N)"), QStringLiteral("&No"))});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString cut = cutTexts(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // The library dialog opened from the menu, to load and to save.
    void libraryDialogShowsWhole_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("load") << QStringLiteral("mnuLoad")
                              << said(QStringLiteral("読み込むタイトルを選んでください"),
                                      QStringLiteral("Choose a board to open"));
        QTest::newRow("save") << QStringLiteral("mnuSave")
                              << said(QStringLiteral("書き出すタイトルを入力してください"),
                                      QStringLiteral("Give the board a title"));
    }
    void libraryDialogShowsWhole()
    {
        QFETCH(QString, command);
        QFETCH(QString, prompt);
        QList<Seen> seen;
        ModalSteps steps({[&](QWidget* dialog) {
            // A title in the title box, as after a choice from the list.
            auto* title = dialog->findChild<QLineEdit*>(QStringLiteral("edtFileName"));
            if (title)
                title->setText(QStringLiteral("黒板1"));
            // Its rows are whatever the library beside the tests holds; they are looked at in a
            // library of known titles below.
            QList<TextRoom> texts = textRooms(dialog);
            texts.removeIf([](const TextRoom& t) { return t.widget.endsWith(QLatin1String(" row")); });
            seen.append({dialog->windowTitle(), texts});
            qobject_cast<QDialog*>(dialog)->reject();
        }});
        auto* action = w_->findChild<QAction*>(command);
        QVERIFY(action);
        action->trigger();
        QCOMPARE(steps.left(), 0);
        QCOMPARE(seen.size(), 1);
        const QString missing = missingTexts(
            seen.constFirst(), {prompt, QStringLiteral("&OK"), QStringLiteral("&Cancel"), QStringLiteral("黒板1")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString cut = cutTexts(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // The library's rows and the boxes its dialog opens: a title that is not there, a file that is
    // no picture, a title already taken.
    void libraryRowsAndBoxesShowWhole()
    {
        QTemporaryDir library;
        QVERIFY(library.isValid());
        QVERIFY(writeBmpFile(w_->state.bmpBoard, library.filePath(QStringLiteral("黒板1.bmp"))));
        QFile broken(library.filePath(QStringLiteral("壊れた.bmp")));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("no picture") == 10);
        broken.close();
        QVERIFY(writeBmpFile(QImage(8, 8, QImage::Format_RGB32), library.filePath(QStringLiteral("小さい.bmp"))));
        TfrmFiles files(*w_, library.path(), w_.get());

        QList<Seen> seen;
        auto enter = [&files](const QString& title) {
            return [&files, title](QWidget*) {
                files.edtFileName->setText(title);
                files.btnOK->click();
            };
        };
        auto cancel = [&files](QWidget*) { files.btnCancel->click(); };
        // Loading: the dialog's rows looked at, a missing title, a broken file, then a picture of
        // another size.
        w_->state.FileMode = TFileMode::Load;
        {
            auto lookThenEnter = [&](QWidget* dialog) {
                seen.append({dialog->windowTitle(), textRooms(dialog)});
                enter(QStringLiteral("ない"))(dialog);
            };
            ModalSteps steps({lookThenEnter, lookAndAnswer(seen, QStringLiteral("OK")), enter(QStringLiteral("壊れた")),
                              lookAndAnswer(seen, QStringLiteral("OK")), enter(QStringLiteral("小さい")),
                              lookAndAnswer(seen, QStringLiteral("OK")), cancel});
            QCOMPARE(files.ShowModal(), int(mrCancel));
            QCOMPARE(steps.left(), 0);
            QVERIFY2(steps.unexpected.isEmpty(), qPrintable(steps.unexpected.join(QLatin1Char(','))));
        }
        // Saving over a title taken: the question, answered no.
        w_->state.FileMode = TFileMode::Save;
        {
            ModalSteps steps({enter(QStringLiteral("黒板1")),
                              lookAndAnswer(seen, said(QStringLiteral("いいえ(&N)"), QStringLiteral("&No"))), cancel});
            QCOMPARE(files.ShowModal(), int(mrCancel));
            QCOMPARE(steps.left(), 0);
            QVERIFY2(steps.unexpected.isEmpty(), qPrintable(steps.unexpected.join(QLatin1Char(','))));
        }
        QCOMPARE(seen.size(), 5);
        const QStringList expected[] = {
            {said(QStringLiteral("読み込むタイトルを選んでください"), QStringLiteral("Choose a board to open")),
             QStringLiteral("黒板1"), QStringLiteral("壊れた"), QStringLiteral("小さい")},
            {said(QStringLiteral("\"\u2068ない\u2069.bmp\"は存在しません"),
                  QStringLiteral("\"\u2068ない\u2069.bmp\" is not there.")),
             QStringLiteral("OK")},
            {said(QStringLiteral("ビットマップイメージが不正です"),
                  QStringLiteral("Krelvo cannot read this BMP picture.")),
             QStringLiteral("OK")},
            {said(QStringLiteral("ファイルの縦x横が一致していません。"),
                  QStringLiteral("Sizes differ: the picture is not the size of the board.")),
             QStringLiteral("OK")},
            {said(QStringLiteral("\"\u2068黒板1\u2069.bmp\"はすでに存在します。\n上書き保存しますか？"),
                  QStringLiteral("\"\u2068黒板1\u2069.bmp\" is already there.\nSave over it?")),
             said(QStringLiteral("はい(&Y)"), QStringLiteral("&Yes")),
             said(QStringLiteral("いいえ(&N)"), QStringLiteral("&No"))},
        };
        for (int i = 0; i < 5; ++i) {
            const QString missing = missingTexts(seen[i], expected[i]);
            QVERIFY2(missing.isEmpty(), qPrintable(missing));
        }
        const QString cut = cutTexts(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // The reports of a failure: one not expected, and memory running out.
    void failureReportsShowWhole_data()
    {
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<QString>("text");
        QTest::newRow("unexpected") << false
                                    << said(QStringLiteral("予期しないエラーが発生しました。"),
                                            QStringLiteral("Krelvo met an error it did not expect."));
        QTest::newRow("out of memory") << true
                                       << said(QStringLiteral("メモリが足りません。"),
                                               QStringLiteral("Krelvo has run out of memory."));
    }
    void failureReportsShowWhole()
    {
        QFETCH(bool, outOfMemory);
        QFETCH(QString, text);
        QList<Seen> seen;
        ModalSteps steps({lookAndAnswer(seen, QStringLiteral("OK"))});
        reportFailure(outOfMemory ? std::make_exception_ptr(std::bad_alloc())
                                  : std::make_exception_ptr(std::runtime_error("inner words")));
        QCOMPARE(steps.left(), 0);
        QCOMPARE(seen.size(), 1);
        const QString missing = missingTexts(seen.constFirst(), {text, QStringLiteral("OK")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString cut = cutTexts(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }

    // The export dialog (Qt's own, in the program's language), then the error of a file that cannot
    // be made.
    void exportDialogAndErrorShowWhole()
    {
        // The path is shown in the error's text: a folder named by the process's number, so that
        // every run shows the same letters (a temporary folder's random ones change the ink).
        const QString folder
            = QDir::temp().filePath(QStringLiteral("krelvo-texts-%1").arg(QCoreApplication::applicationPid()));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
        const QDir dir(folder);
        // A regular file where the folder would be: nobody can create a file under it.
        QFile notAFolder(dir.filePath(QStringLiteral("file")));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        const QString path = dir.filePath(QStringLiteral("file/board.bmp"));

        QList<Seen> seen;
        ModalSteps steps({[&](QWidget* window) {
                              seen.append({window->windowTitle(), textRooms(window)});
                              auto* dialog = qobject_cast<QFileDialog*>(window);
                              auto* name = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                              if (!dialog || !name) {
                                  window->close();
                                  return;
                              }
                              name->setText(path);
                              QMetaObject::invokeMethod(dialog, "accept");
                          },
                          lookAndAnswer(seen, QStringLiteral("OK"))});
        auto* action = w_->findChild<QAction*>(QStringLiteral("mnuToBMP"));
        QVERIFY(action);
        action->trigger();
        QCOMPARE(steps.left(), 0);
        QVERIFY2(steps.unexpected.isEmpty(), qPrintable(steps.unexpected.join(QLatin1Char(','))));
        QCOMPARE(seen.size(), 2);
        // Qt's own texts in the program's language: the labels, the buttons and the program's two
        // file types.
        const QString missing
            = missingTexts(seen[0],
                           {said(QStringLiteral("ファイル名(&N):"), QStringLiteral("File &name:")),
                            said(QStringLiteral("ファイルの種類:"), QStringLiteral("Files of type:")),
                            said(QStringLiteral("ビットマップ (*.bmp)"), QStringLiteral("BMP picture (*.bmp)")),
                            said(QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("All files (*.*)"))});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString error = missingTexts(seen[1],
                                           {said(QStringLiteral("ファイル \u2068%1\u2069 を作成できません"),
                                                 QStringLiteral("Cannot make the file \u2068%1\u2069"))
                                                .arg(path),
                                            QStringLiteral("OK")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString cut = cutTexts(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
};

int main(int argc, char** argv)
{
    // The desktop's scale is read as the application starts, so it is published first, then the
    // application starts as the program's does.
    if (testDpi() <= 0 || !e2e::setDpi(testDpi())) {
        qCritical("cannot publish Xft.dpi %d on the X server", testDpi());
        return 1;
    }
    // Qt's file dialog lays itself out from what an earlier run remembered (the sidebar's width,
    // saved at another scale by another suite): the texts are checked as a first run shows them.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    scaling::setUpWholeScales();
    QApplication app(argc, argv);
    // The language as the program chooses it from this run's environment, which must be the one
    // the run is named for.
    spoken = i18n::install(app, QStringLiteral("auto"));
    const QByteArray wanted = qgetenv("KRELVO_TEST_LANGUAGE");
    const i18n::Language expected = wanted == "en" ? i18n::Language::English : i18n::Language::Japanese;
    if ((wanted != "en" && wanted != "ja") || spoken != expected) {
        qCritical("KRELVO_TEST_LANGUAGE is \"%s\", and the environment chose %s", wanted.constData(),
                  spoken == i18n::Language::English ? "English" : "Japanese");
        return 1;
    }
    setUpProgramFont();
    XcbTexts suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "xcb_texts.moc"
