/*
 * Checks the picture the form draws, pixel by pixel, against the board's fixed geometry: 40-pixel
 * cells, a white first column, and the wood texture from x = 40 on. Each test function makes its
 * own form with CreateForm1 and reads FBackBuffer, so no state passes between tests. The mark test
 * alone changes the form, setting FChecked and calling DrawFrets before it reads.
 */
#include "boardfixture.h"


class tst_Board : public QObject
{
    Q_OBJECT

private slots:
    void openStringColumnIsWhite();
    void woodIsTheTextureUnchanged();
    void positionDotsAreWhiteWithBlackOutlines_data();
    void positionDotsAreWhiteWithBlackOutlines();
    void fretsWithoutDotsShowWood();
    void fretWiresAreOlive();
    void stringsAreGray();
    void freshBoardHasNoBlue();
    void marksAreBlueDotsOnTheString_data();
    void marksAreBlueDotsOnTheString();
};

namespace {
const QColor Olive(128, 128, 0);
const QColor Gray(128, 128, 128);
const QColor Blue(0, 0, 255);

bool isBluish(const QColor &colour)
{
    // The margin of 64 also takes in blended pixels at a mark's edge, and leaves out white and
    // gray, whose channels are equal.
    return colour.blue() > colour.red() + 64 && colour.blue() > colour.green() + 64;
}

/* A place of the board that no fret wire, string or position dot covers. */
bool isBareWood(int x, int y)
{
    const int column = x / TForm1::CellSize;
    const int inCell = x % TForm1::CellSize;
    const int fromString = y % TForm1::CellSize;
    // Column 15 repeats fret 3 and is caught by the remainder. Column 12 has remainder 0, the same
    // as the open strings, so it is named on its own.
    const bool dotted = column == 12 || QList<int>{3, 5, 7, 9}.contains(column % 12);
    // Leaves out the wire columns 38..41 and a margin around the string rows 19 and 20.
    return column >= 1 && !dotted && inCell >= 2 && inCell < 38 && (fromString < 17 || fromString > 22);
}
} // namespace

void tst_Board::openStringColumnIsWhite()
{
    const auto form = CreateForm1();
    // The heights keep clear of the strings, and x = 37 is the last column before the first wire.
    for (int y : {0, 10, 30, 45, 80, 120, 159})
        for (int x : {0, 20, 37})
            QCOMPARE(pixelAt(form->FBackBuffer, x, y), QColor(Qt::white));
}

void tst_Board::woodIsTheTextureUnchanged()
{
    const auto form = CreateForm1();
    const QImage &texture = form->Image2->picture();
    QCOMPARE(texture.size(), QSize(600, 160));
    int compared = 0;
    for (int y = 0; y < 160; y += 3) {
        for (int x = 40; x < 640; x += 5) {
            if (!isBareWood(x, y))
                continue;
            // The texture begins where the open-string column ends, so board x = 45 is texture x =
            // 5.
            QCOMPARE(pixelAt(form->FBackBuffer, x, y).rgb(), texture.pixelColor(x - 40, y).rgb());
            ++compared;
        }
    }
    // Guards against isBareWood turning down so much that the loop proves nothing. The grid gives
    // 46 heights by 63 columns, 2898 places.
    QVERIFY(compared > 1000);
}

void tst_Board::positionDotsAreWhiteWithBlackOutlines_data()
{
    QTest::addColumn<QPoint>("centre");
    for (int fret : {3, 5, 7, 9, 15})
        QTest::addRow("fret %d", fret) << QPoint(fret * 40 + 20, 80);
    // Fret 12 has two dots, between the strings above and below the middle, where the others have
    // one at y = 80.
    QTest::newRow("fret 12 upper") << QPoint(500, 40);
    QTest::newRow("fret 12 lower") << QPoint(500, 120);
}

void tst_Board::positionDotsAreWhiteWithBlackOutlines()
{
    QFETCH(QPoint, centre);
    const auto form = CreateForm1();
    const QImage &board = form->FBackBuffer;
    for (const QPoint offset : {QPoint(0, 0), QPoint(-5, 0), QPoint(5, 0), QPoint(0, -5), QPoint(0, 5)})
        QCOMPARE(pixelAt(board, centre.x() + offset.x(), centre.y() + offset.y()), QColor(Qt::white));
    // The outline: the outermost pixels of the 16-pixel circle, left, right, top and bottom.
    for (const QPoint edge : {QPoint(-8, 0), QPoint(7, 0), QPoint(0, -8), QPoint(0, 7)}) {
        const QColor colour = pixelAt(board, centre.x() + edge.x(), centre.y() + edge.y());
        // Smoothing can blend the outline with the wood, so it need only be dark, not pure black.
        QVERIFY2(colour.lightness() < 90, qPrintable(colour.name()));
    }
}

void tst_Board::fretsWithoutDotsShowWood()
{
    const auto form = CreateForm1();
    const QImage &texture = form->Image2->picture();
    for (int fret : {1, 2, 4, 6, 8, 10, 11, 13, 14}) {
        const int x = fret * 40 + 20;
        QCOMPARE(pixelAt(form->FBackBuffer, x, 80).rgb(), texture.pixelColor(x - 40, 80).rgb());
    }
    // Fret 3 has only the middle dot, so the heights where fret 12 has its pair must show wood
    // here.
    for (int y : {40, 120})
        QCOMPARE(pixelAt(form->FBackBuffer, 140, y).rgb(), texture.pixelColor(100, y).rgb());
}

void tst_Board::fretWiresAreOlive()
{
    const auto form = CreateForm1();
    const QImage &board = form->FBackBuffer;
    for (int wire = 0; wire < 16; ++wire) {
        const int x = wire * 40 + 40;
        for (int y : {0, 10, 30, 50, 159}) {
            for (int dx = -2; dx <= 1; ++dx)
                if (x + dx < 640)
                    QCOMPARE(pixelAt(board, x + dx, y), Olive);
            // The columns just outside must differ, which fixes the wire at exactly four pixels
            // wide.
            QVERIFY(pixelAt(board, x - 3, y) != Olive);
            if (x + 2 < 640)
                QVERIFY(pixelAt(board, x + 2, y) != Olive);
        }
    }
}

void tst_Board::stringsAreGray()
{
    const auto form = CreateForm1();
    const QImage &board = form->FBackBuffer;
    for (int y : {20, 60, 100, 140}) {
        // x = 639 lies on the last fret wire, so gray there shows that strings are drawn over
        // wires.
        for (int x : {0, 20, 60, 300, 639}) {
            QCOMPARE(pixelAt(board, x, y - 1), Gray);
            QCOMPARE(pixelAt(board, x, y), Gray);
            QVERIFY(pixelAt(board, x, y + 1) != Gray);
            QVERIFY(pixelAt(board, x, y - 2) != Gray);
        }
    }
}

void tst_Board::freshBoardHasNoBlue()
{
    const auto form = CreateForm1();
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 640; ++x)
            if (isBluish(pixelAt(form->FBackBuffer, x, y)))
                QFAIL(qPrintable(QStringLiteral("a blue pixel at %1,%2").arg(x).arg(y)));
}

void tst_Board::marksAreBlueDotsOnTheString_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<QPoint>>("centres");
    // A centre is column * 40 + 20 and row * 40 + 20. Column 2 is drawn again as 14, at x = 580,
    // while column 11 would repeat as 23, past the board.
    QTest::newRow("low fret drawn twice") << 0 << 2 << QList<QPoint>{{100, 20}, {580, 20}};
    QTest::newRow("high fret drawn once") << 3 << 11 << QList<QPoint>{{460, 140}};
    QTest::newRow("open string") << 1 << 0 << QList<QPoint>{{20, 60}, {500, 60}};
}

void tst_Board::marksAreBlueDotsOnTheString()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QList<QPoint>, centres);
    const auto form = CreateForm1();
    form->FChecked[row][column] = true;
    // The mark is written straight into FChecked, so the board has to be drawn again before it is
    // read.
    form->DrawFrets();
    const QImage &board = form->FBackBuffer;
    int bluePixels = 0;
    QRect blueBounds;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (isBluish(pixelAt(board, x, y))) {
                ++bluePixels;
                // Starts as a null rectangle, which takes on the first pixel's rectangle and then
                // grows to cover all the blue.
                blueBounds |= QRect(x, y, 1, 1);
            }
        }
    }
    for (const QPoint &centre : centres) {
        // The disc spans -6..5 about its centre. Only -4..3 must be pure blue, which leaves its
        // smoothed edge out, and 8 pixels away on either side must be clear of it.
        for (int dx = -4; dx <= 3; ++dx)
            QCOMPARE(pixelAt(board, centre.x() + dx, centre.y()), Blue);
        QVERIFY(!isBluish(pixelAt(board, centre.x() - 8, centre.y())));
        QVERIFY(!isBluish(pixelAt(board, centre.x() + 8, centre.y())));
    }
    // About a 12-pixel disc per drawn place, and nowhere else.
    QVERIFY2(bluePixels > 90 * centres.size() && bluePixels < 150 * centres.size(),
             qPrintable(QString::number(bluePixels)));
    // The places of one mark share a row, so the first centre sets the height and the first and
    // last set the width. Centres 100 and 580 at y = 20 allow x = 94..585 and y = 14..25.
    const QPoint first = centres.front();
    const QPoint last = centres.back();
    QVERIFY(blueBounds.left() >= first.x() - 6 && blueBounds.right() <= last.x() + 5);
    QVERIFY(blueBounds.top() >= first.y() - 6 && blueBounds.bottom() <= first.y() + 5);
}

QTEST_MAIN(tst_Board)
#include "tst_board.moc"
