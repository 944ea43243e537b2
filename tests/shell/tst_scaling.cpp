#include "boardfixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QtMath>

#include <cmath>

// The window on a screen of another density: at QT_SCALE_FACTOR 1, 1.5 and 2
// (one CTest entry each) the window, the board and the labels grow together,
// the board is drawn at the screen's device pixels and shown one to one over
// exactly its own place, and a press lands on the cell under the pointer.

namespace {
constexpr QRect BoardGeometry(24, 24, 640, 160);
const QColor White(255, 255, 255);
const QColor Olive(128, 128, 0);
const QColor Gray(128, 128, 128);

/* The window as shown, its board painted by the first tick and standing still after it. */
std::unique_ptr<TForm1> shownForm(ManualClock &clock)
{
    clock.now = 60'000; // long past any fade
    auto form = CreateForm1();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    if (!QTest::qWaitFor([&] { return !form->Image1->picture().isNull(); }))
        return nullptr;
    return form;
}

QRect toDevice(const QRect &logical, qreal factor)
{
    return QRect(qRound(logical.x() * factor), qRound(logical.y() * factor),
                 qRound(logical.width() * factor), qRound(logical.height() * factor));
}

/* The bounding box of the pixels within area that differ from background. */
QRect inkWithin(const QImage &image, const QRect &area, const QColor &background)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}
} // namespace

class tst_Scaling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boardIsDrawnAtDevicePixels();
    void boardsFollowTheRatioMidFade_data();
    void boardsFollowTheRatioMidFade();
    void labelsGrowWithTheWindow_data();
    void labelsGrowWithTheWindow();
    void pressLandsOnTheCellUnderThePointer_data();
    void pressLandsOnTheCellUnderThePointer();

private:
    qreal m_factor = 1;
};

void tst_Scaling::initTestCase()
{
    bool ok = false;
    m_factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    QVERIFY2(ok, "QT_SCALE_FACTOR must be set");
    // Otherwise every factor would test the same thing.
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), m_factor);
}

void tst_Scaling::boardIsDrawnAtDevicePixels()
{
    ManualClock clock;
    const auto form = shownForm(clock);
    QVERIFY(form);
    const QPixmap shot = form->grab();
    const QImage picture = form->Image1->picture();
    const QRect board = toDevice(BoardGeometry, m_factor);
    QCOMPARE(shot.devicePixelRatio(), m_factor);
    QCOMPARE(shot.size(), (QSizeF(form->size()) * m_factor).toSize());
    // The picture has a pixel for every device pixel of the board, not one per board pixel.
    QCOMPARE(picture.size(), board.size());
    QCOMPARE(picture.devicePixelRatio(), m_factor);
    const QImage image = shot.toImage();
    const QColor background = form->palette().color(QPalette::Window);

    // The corners as the player sees them: the open-string column at the
    // left, the last fret's olive at the right, the window just outside.
    QCOMPARE(image.pixelColor(board.topLeft()), White);
    QCOMPARE(image.pixelColor(board.bottomLeft()), White);
    QCOMPARE(image.pixelColor(board.topRight()), Olive);
    QCOMPARE(image.pixelColor(board.bottomRight()), Olive);
    for (int x = board.left() - 1; x <= board.right() + 1; ++x) {
        QCOMPARE(image.pixelColor(x, board.top() - 1), background);
        QCOMPARE(image.pixelColor(x, board.bottom() + 1), background);
    }
    for (int y = board.top() - 1; y <= board.bottom() + 1; ++y) {
        QCOMPARE(image.pixelColor(board.left() - 1, y), background);
        QCOMPARE(image.pixelColor(board.right() + 1, y), background);
    }

    // The screen shows the board as drawn at this ratio, one device pixel to one.
    const QImage drawn = form->FBackBuffer;
    QCOMPARE(drawn.size(), board.size());
    int unlike = 0;
    QPoint firstUnlike;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (image.pixel(board.topLeft() + QPoint(x, y)) != drawn.pixel(x, y) && unlike++ == 0)
                firstUnlike = QPoint(x, y);
    QVERIFY2(unlike == 0, qPrintable(QStringLiteral("%1 device pixels differ from the drawn board, first at (%2, %3)")
                                         .arg(unlike).arg(firstUnlike.x()).arg(firstUnlike.y())));

    // Frets 4 and strings 2 board pixels wide, solid across their device pixels.
    const auto device = [this](qreal logical) { return logical * m_factor; };
    for (int fret = 1; fret < 16; ++fret) {
        const int x = fret * TForm1::CellSize;
        for (int dx = qCeil(device(x - 2)); dx < qFloor(device(x + 2)); ++dx)
            QCOMPARE(drawn.pixelColor(dx, qFloor(device(10))), Olive);
    }
    for (int string = 0; string < StringCount; ++string) {
        const int y = cellCentre(string, 0).y();
        for (int dy = qCeil(device(y - 1)); dy < qFloor(device(y + 1)); ++dy)
            QCOMPARE(drawn.pixelColor(qFloor(device(60)), dy), Gray);
    }

    // The outline of the dot at fret 5 is drawn in device pixels: some board pixel of
    // it covers device pixels of different colours, which no enlargement of a board
    // drawn in board pixels has.
    const QRect dot(212 - 1, 72 - 1, 18, 18);
    bool finerThanBoardPixels = false;
    for (int dy = qFloor(device(dot.top())); dy < qCeil(device(dot.bottom() + 1)) && !finerThanBoardPixels; ++dy)
        for (int dx = qFloor(device(dot.left())); dx < qCeil(device(dot.right() + 1)); ++dx) {
            const QPoint same(qFloor(qFloor(dx / m_factor) * m_factor), qFloor(qFloor(dy / m_factor) * m_factor));
            if (drawn.pixel(dx, dy) != drawn.pixel(same)) {
                finerThanBoardPixels = true;
                break;
            }
        }
    QCOMPARE(finerThanBoardPixels, m_factor != 1);
    QCOMPARE(drawn.pixelColor(qFloor(device(220)), qFloor(device(80))), White);
}

void tst_Scaling::boardsFollowTheRatioMidFade_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("window moved to another screen") << int(QEvent::ScreenChangeInternal);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    QTest::newRow("same screen set to another scale") << int(QEvent::DevicePixelRatioChange);
#endif
}

void tst_Scaling::boardsFollowTheRatioMidFade()
{
    QFETCH(int, change);
    ManualClock clock;
    const auto form = shownForm(clock);
    QVERIFY(form);
    solveGame(*form);
    clock.now += 300;
    form->Timer1->tick();
    const double weight = form->FAlpha;
    QVERIFY(weight > 0 && weight < 1);
    // As if the boards had been made on a screen of another density.
    const qreal otherRatio = m_factor == 1 ? 2 : 1;
    const QImage solvedBoard = form->FPrevBuffer.scaled(form->boardBitmap(otherRatio).size());
    form->FBackBuffer = form->boardBitmap(otherRatio);
    form->FPrevBuffer = solvedBoard.convertToFormat(QImage::Format_RGB888);
    form->FPrevBuffer.setDevicePixelRatio(otherRatio);
    form->FBlendBuffer = form->boardBitmap(otherRatio);

    QEvent ratioChange(static_cast<QEvent::Type>(change));
    QApplication::sendEvent(form->Image1, &ratioChange);
    const QSize device = toDevice(BoardGeometry, m_factor).size();
    for (const QImage *board : {&form->FBackBuffer, &form->FPrevBuffer, &form->FBlendBuffer}) {
        QCOMPARE(board->size(), device);
        QCOMPARE(board->devicePixelRatio(), m_factor);
    }
    // The fade goes on where it was, now at this screen's ratio.
    QCOMPARE(form->FAlpha, weight);
    QTRY_COMPARE(form->Image1->picture().size(), device);
    QCOMPARE(form->Image1->picture().devicePixelRatio(), m_factor);
    clock.now += 2000;
    form->Timer1->tick();
    QCOMPARE(form->FAlpha, 0.0);
    QCOMPARE(bytesOf(form->Image1->picture()), bytesOf(form->FBackBuffer));
}

void tst_Scaling::labelsGrowWithTheWindow_data()
{
    QTest::addColumn<bool>("statusLine");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("note name") << false << 30;
    QTest::newRow("status line") << true << 20;
}

void tst_Scaling::labelsGrowWithTheWindow()
{
    QFETCH(bool, statusLine);
    QFETCH(int, pixelSize);
    ManualClock clock;
    const auto form = shownForm(clock);
    QVERIFY(form);
    TLabel *label = statusLine ? form->Label2 : form->Label1;
    // Sizes stay in logical pixels; the screen's scale alone enlarges them.
    QCOMPARE(label->font().pixelSize(), pixelSize);
    const QColor background = form->palette().color(QPalette::Window);

    // The label as drawn one to one, the reference its scaled drawing must match.
    QImage unscaled(label->size(), QImage::Format_RGB32);
    unscaled.fill(background);
    label->render(&unscaled);
    const QRect expected = inkWithin(unscaled, unscaled.rect(), background)
                               .translated(label->pos());
    QVERIFY(!expected.isEmpty());

    const QImage shot = form->grab().toImage();
    const QRect ink = inkWithin(shot, toDevice(label->geometry(), m_factor), background);
    const QRect scaled = toDevice(expected, m_factor);
    // Glyphs hinted at another size may move by a device pixel or two.
    const int slack = 2;
    QVERIFY2(std::abs(ink.left() - scaled.left()) <= slack
                 && std::abs(ink.top() - scaled.top()) <= slack
                 && std::abs(ink.right() - scaled.right()) <= slack
                 && std::abs(ink.bottom() - scaled.bottom()) <= slack,
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4, expected about %5,%6 %7x%8")
                            .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                            .arg(scaled.x()).arg(scaled.y()).arg(scaled.width()).arg(scaled.height())));
}

void tst_Scaling::pressLandsOnTheCellUnderThePointer_data()
{
    // Where the press lands in board pixels, plus how many device pixels
    // further; the cell it must toggle; whether it comes as a whole click at
    // a logical pixel or as a bare press anywhere between pixels.
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("deviceStep");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("click");
    QTest::newRow("centre, open G string")
        << QPointF(cellCentre(0, 0)) << QPoint() << 0 << 0 << true;
    QTest::newRow("centre, fifth fret, third string")
        << QPointF(cellCentre(2, 5)) << QPoint() << 2 << 5 << true;
    QTest::newRow("centre, fret 13, repeats fret 1")
        << QPointF(cellCentre(3, 13)) << QPoint() << 3 << 1 << true;
    QTest::newRow("0.4 left of a fret") << QPointF(79.6, 60) << QPoint() << 1 << 1 << false;
    QTest::newRow("on a fret") << QPointF(80, 60) << QPoint() << 1 << 2 << false;
    QTest::newRow("0.4 above a row border") << QPointF(100, 39.6) << QPoint() << 0 << 2 << false;
    QTest::newRow("on a row border") << QPointF(100, 40) << QPoint() << 1 << 2 << false;
    QTest::newRow("a device pixel left of a fret")
        << QPointF(480, 100) << QPoint(-1, 0) << 2 << 11 << false;
    QTest::newRow("a device pixel above a row border")
        << QPointF(300, 120) << QPoint(0, -1) << 2 << 7 << false;
    QTest::newRow("top left device pixel") << QPointF(0, 0) << QPoint() << 0 << 0 << false;
    QTest::newRow("bottom right device pixel")
        << QPointF(640, 160) << QPoint(-1, -1) << 3 << 3 << false;
}

void tst_Scaling::pressLandsOnTheCellUnderThePointer()
{
    QFETCH(QPointF, position);
    QFETCH(QPoint, deviceStep);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, click);
    ManualClock clock;
    const auto form = shownForm(clock);
    QVERIFY(form);
    position += QPointF(deviceStep) / m_factor;

    if (click) {
        QTest::mouseClick(form->Image1, Qt::LeftButton, {}, position.toPoint());
    } else {
        // A pointer between logical pixels, as a scaled screen reports it.
        const QPointF global = form->Image1->mapToGlobal(position);
        QMouseEvent press(QEvent::MouseButtonPress, position, global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, position, global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &press);
        QApplication::sendEvent(form->Image1, &release);
    }
    QVERIFY2(form->FChecked[row][column],
             qPrintable(QStringLiteral("(%1, %2)").arg(position.x()).arg(position.y())));
    QCOMPARE(markedCount(*form), 1);
}

QTEST_MAIN(tst_Scaling)
#include "tst_scaling.moc"
