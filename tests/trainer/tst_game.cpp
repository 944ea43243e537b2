/*
 * Plays the note-finding game through its form and checks the rules, the captions and the board
 * images. Most tests create a form with CreateForm1, click cells or call NewGame directly, and
 * then read the form's fields: the current note, the marks, the status text and the boards used
 * for the fade. A ScriptedRandom that exists before the form decides the first note; one made
 * afterwards affects only later games. Tests that script nothing have to hold for whichever note
 * is drawn.
 */
#include "allocationcount.h"
#include "boardfixture.h"

class tst_Game : public QObject
{
    Q_OBJECT

private slots:
    void freshGameAsksForFourPlaces();
    void wrongMarkCountsAsMistakeUntilRemoved();
    void fourthRightPressSolves();
    void extraWrongMarkKeepsGameUnsolvedUntilRemoved();
    void highFretsShareCellsWithLowFrets();
    void otherButtonsChangeNothing_data();
    void otherButtonsChangeNothing();
    void doubleClickMarksAndUnmarks();
    void modifiersDoNotMatter();
    void nextNoteFollowsTheDraw_data();
    void nextNoteFollowsTheDraw();
    void everyDrawGivesEachOtherNoteOnce_data();
    void everyDrawGivesEachOtherNoteOnce();
    void generatorDrawsEveryValueInRange();
    void solvingLeavesBannerOnPreviousFrame();
    void newGameKeepsTheOldBoardAndAllocatesNoBitmap();
};

namespace {
QString statusLine(int remaining, int mistakes)
{
    return QString::fromUtf8("残り: %1, 間違い: %2").arg(remaining).arg(mistakes);
}

/* A place that does not hold the note. */
QPoint wrongPlace(int note)
{
    // The point holds the column in x and the row in y, while clickCell takes the row first, which
    // is why callers pass y() before x(). Row 0 is enough, because it has columns with other
    // notes.
    for (int column = 0; column < PitchColumnCount; ++column)
        if (NoteAt(0, column) != note)
            return {column, 0};
    return {};
}
} // namespace

void tst_Game::freshGameAsksForFourPlaces()
{
    ScriptedRandom random;
    // The first game uses the draw unchanged, so 3 is the note itself. The script has to be in
    // place before CreateForm1, which already starts a game.
    random.draws = {3};
    const auto form = CreateForm1();
    QCOMPARE(form->FCurrentNote, 3);
    QCOMPARE(form->Label1->caption(), QString("Eb"));
    QCOMPARE(form->Label2->caption(), statusLine(4, 0));
    QCOMPARE(form->FAlpha, 1.0);
    QCOMPARE(markedCount(*form), 0);
    // The first board fades in from black, through a blend board of its size.
    for (const QImage *board : {&form->FPrevBuffer, &form->FBlendBuffer}) {
        QCOMPARE(board->size(), form->FBackBuffer.size());
        QCOMPARE(board->format(), QImage::Format_RGB888);
    }
    // A weight of 1.0 shows the previous board alone, so this black image is what the player sees
    // at the start of the first fade.
    QImage black(form->FPrevBuffer.size(), QImage::Format_RGB888);
    black.fill(Qt::black);
    QCOMPARE(form->FPrevBuffer, black);
    // The captions' sizes follow their texts.
    QCOMPARE(form->Label2->size(), form->Label2->sizeHint());
    QVERIFY(form->Label1->width() < form->Label2->width());
}

void tst_Game::wrongMarkCountsAsMistakeUntilRemoved()
{
    const auto form = CreateForm1();
    const QPoint wrong = wrongPlace(form->FCurrentNote);
    clickCell(*form, wrong.y(), wrong.x());
    QCOMPARE(form->Label2->caption(), statusLine(4, 1));
    QVERIFY(form->FChecked[wrong.y()][wrong.x()]);
    // The same click toggles: a second press on the marked cell takes the mistake back and leaves
    // the four places still to be found.
    clickCell(*form, wrong.y(), wrong.x());
    QCOMPARE(form->Label2->caption(), statusLine(4, 0));
    QCOMPARE(markedCount(*form), 0);
}

void tst_Game::fourthRightPressSolves()
{
    ScriptedRandom random;
    // The second draw is for the game that starts on solving. It lies below the current note 7, so
    // it is taken as it is and gives 2, shown as D.
    random.draws = {7, 2};
    const auto form = CreateForm1();
    QCOMPARE(form->Label1->caption(), QString("G"));
    const auto places = placesOf(form->FCurrentNote);
    for (int i = 0; i < 3; ++i) {
        clickCell(*form, places[i].y(), places[i].x());
        QCOMPARE(form->Label2->caption(), statusLine(3 - i, 0));
    }
    clickCell(*form, places[3].y(), places[3].x());
    QCOMPARE(form->FCurrentNote, 2);
    QCOMPARE(form->Label1->caption(), QString("D"));
    QCOMPARE(form->Label2->caption(), statusLine(4, 0));
    QCOMPARE(markedCount(*form), 0);
}

void tst_Game::extraWrongMarkKeepsGameUnsolvedUntilRemoved()
{
    const auto form = CreateForm1();
    const int note = form->FCurrentNote;
    const QPoint wrong = wrongPlace(note);
    clickCell(*form, wrong.y(), wrong.x());
    for (const QPoint &place : placesOf(note))
        clickCell(*form, place.y(), place.x());
    // All four places are marked, so nothing remains, yet one mistake keeps the game open.
    // Removing that mark is then the press that solves it, without another right one.
    QCOMPARE(form->FCurrentNote, note);
    QCOMPARE(form->Label2->caption(), statusLine(0, 1));
    clickCell(*form, wrong.y(), wrong.x());
    QVERIFY(form->FCurrentNote != note);
    QCOMPARE(form->Label2->caption(), statusLine(4, 0));
}

void tst_Game::highFretsShareCellsWithLowFrets()
{
    const auto form = CreateForm1();
    // The notes repeat after 12 frets, so column 13 is stored as 13 - 12 = 1. Clicking column 1
    // afterwards must therefore clear the mark, not add a second one.
    clickCell(*form, 2, 13);
    QVERIFY(form->FChecked[2][1]);
    QCOMPARE(markedCount(*form), 1);
    clickCell(*form, 2, 1);
    QCOMPARE(markedCount(*form), 0);
}

void tst_Game::otherButtonsChangeNothing_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
    QTest::newRow("back") << Qt::BackButton;
}

void tst_Game::otherButtonsChangeNothing()
{
    QFETCH(Qt::MouseButton, button);
    const auto form = CreateForm1();
    const QImage before = form->FBackBuffer.copy();
    const QString status = form->Label2->caption();
    // Clicks the right places, where a left button would solve the game, so a handler that ignored
    // the button would show up in the marks, the text and the picture.
    for (const QPoint &place : placesOf(form->FCurrentNote))
        clickCell(*form, place.y(), place.x(), button);
    QCOMPARE(markedCount(*form), 0);
    QCOMPARE(form->Label2->caption(), status);
    QCOMPARE(form->FBackBuffer, before);
}

void tst_Game::doubleClickMarksAndUnmarks()
{
    const auto form = CreateForm1();
    form->show();
    // The native window behind windowHandle() exists only once the form has been shown, so the
    // clicks have to wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Through the window, so Qt itself turns the second press into a double click.
    const QPoint cell = form->Image1->mapTo(form.get(), cellCentre(1, 4));
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, cell);
    QCOMPARE(markedCount(*form), 1);
    const QString markedStatus = form->Label2->caption();
    // A double click brings two presses. The first removes the mark set above and the second puts
    // it back, so one mark remains; if the second were dropped, the cell would end up empty.
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, cell);
    QVERIFY(form->FChecked[1][4]);
    QCOMPARE(markedCount(*form), 1);
    QCOMPARE(form->Label2->caption(), markedStatus);
}

void tst_Game::modifiersDoNotMatter()
{
    const auto form = CreateForm1();
    const QPoint wrong = wrongPlace(form->FCurrentNote);
    QTest::mouseClick(form->Image1, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      cellCentre(wrong.y(), wrong.x()));
    QCOMPARE(form->Label2->caption(), statusLine(4, 1));
}

void tst_Game::nextNoteFollowsTheDraw_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("next");
    QTest::newRow("first game takes the draw") << int(TForm1::NoGame) << 10 << 10;
    QTest::newRow("first game from zero") << int(TForm1::NoGame) << 0 << 0;
    QTest::newRow("below the current note") << 5 << 4 << 4;
    // A draw at or above the current note moves up by one, which closes the gap left by that note:
    // with 5 current, 4 stays 4, 5 becomes 6 and 9 becomes 10.
    QTest::newRow("at the current note skips it") << 5 << 5 << 6;
    QTest::newRow("above the current note") << 5 << 9 << 10;
    QTest::newRow("highest draw after B") << 11 << 10 << 10;
    QTest::newRow("highest draw reaches B") << 3 << 10 << 11;
}

void tst_Game::nextNoteFollowsTheDraw()
{
    QFETCH(int, current);
    QFETCH(int, draw);
    QFETCH(int, next);
    const auto form = CreateForm1();
    ScriptedRandom random;
    random.draws = {draw};
    // Overwrites the note that the form drew for itself, so each row starts from a known one.
    form->FCurrentNote = current;
    form->NewGame();
    QCOMPARE(form->FCurrentNote, next);
}

void tst_Game::everyDrawGivesEachOtherNoteOnce_data()
{
    QTest::addColumn<int>("current");
    QTest::newRow("first game") << int(TForm1::NoGame);
    for (int note = 0; note < 12; ++note)
        QTest::addRow("after %s", NoteNames[note]) << note;
}

void tst_Game::everyDrawGivesEachOtherNoteOnce()
{
    QFETCH(int, current);
    const auto form = CreateForm1();
    ScriptedRandom random;
    QSet<int> reached;
    for (int draw = 0; draw < 11; ++draw) {
        random.draws = {draw};
        random.ranges.clear();
        form->FCurrentNote = current;
        form->NewGame();
        // One request with range 11 shows that the game draws once and never redraws to avoid a
        // repeat. The ranges are cleared on each pass for this.
        QCOMPARE(random.ranges, std::vector<int>{11});
        const int next = form->FCurrentNote;
        QVERIFY2(next >= 0 && next < 12 && next != current,
                 qPrintable(QStringLiteral("draw %1 gives note %2").arg(draw).arg(next)));
        reached.insert(next);
    }
    // Eleven equally likely draws onto the eleven other notes: each as likely as the next.
    QCOMPARE(reached.size(), 11);
    // Without a current note nothing is skipped, so draws 0 to 10 give notes 0 to 10 and note 11
    // is out of reach in a first game.
    if (current == TForm1::NoGame)
        QVERIFY2(!reached.contains(11), "the first game can ask for B");
}

// The draws a new game takes when no test scripts them.
void tst_Game::generatorDrawsEveryValueInRange()
{
    QSet<int> draws;
    // With 11 equally likely values, the chance that 2000 draws miss one of them is below 1 in
    // 10^80, so a failure here points to the generator and not to bad luck.
    for (int i = 0; i < 2000; ++i) {
        const int draw = Platform::Random(11);
        QVERIFY2(draw >= 0 && draw < 11, qPrintable(QString::number(draw)));
        draws.insert(draw);
    }
    QCOMPARE(draws.size(), 11);
}

void tst_Game::solvingLeavesBannerOnPreviousFrame()
{
    const auto form = CreateForm1();
    const QImage clean = form->FBackBuffer.copy();
    const auto places = placesOf(form->FCurrentNote);
    for (const QPoint &place : places)
        clickCell(*form, place.y(), place.x());

    // Solving clears the marks and starts the next game, so the new board must equal the untouched
    // one, whatever note is asked next. The solved picture has moved to FPrevBuffer.
    QCOMPARE(form->FBackBuffer, clean);
    // The banner is the white ink that the clean board does not have.
    QRect ink;
    const QImage &solved = form->FPrevBuffer;
    for (int y = 0; y < solved.height(); ++y) {
        for (int x = 0; x < solved.width(); ++x) {
            const QColor colour = solved.pixelColor(x, y);
            // The blue marks also differ from the clean board, but their red and green are 0, so
            // the brightness limits keep them out of the rectangle.
            if (colour != clean.pixelColor(x, y) && colour.red() > 200 && colour.green() > 200
                && colour.blue() > 200)
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(ink.width() > 250 && ink.height() > 40, qPrintable(QString("ink %1x%2").arg(ink.width()).arg(ink.height())));
    // Five full-width characters of 80 pixels, centred, start 120 pixels in.
    QVERIFY2(ink.left() >= 120 && ink.left() <= 132, qPrintable(QString::number(ink.left())));
    // The board is 160 pixels high, so a centred banner has its middle near 80. The tolerance
    // allows for glyphs that do not fill their line evenly.
    QVERIFY2(qAbs(ink.center().y() - 80) <= 16, qPrintable(QString::number(ink.center().y())));
    // The solved board keeps its marks under the banner.
    const QPoint mark = cellCentre(places[0].y(), places[0].x());
    QCOMPARE(solved.pixelColor(mark), QColor(0, 0, 255));
}

void tst_Game::newGameKeepsTheOldBoardAndAllocatesNoBitmap()
{
    if (!AllocationCount::isAvailable())
        QSKIP("allocations are counted with glibc only, not under the sanitizers");
    const auto form = CreateForm1();
    // A deep copy, because a QImage that shares its pixels makes the next write to either one
    // allocate a new bitmap, which is what this test measures.
    const QImage solved = form->FBackBuffer.copy();
    const qsizetype boardBytes = solved.sizeInBytes();
    std::size_t largest = 0;
    {
        // The inner block ends the counting before the comparisons, whose own allocations would
        // otherwise be included.
        AllocationCount allocations;
        form->NewGame();
        largest = allocations.largest();
    }
    QCOMPARE(form->FPrevBuffer, solved);
    QCOMPARE(form->FBackBuffer.format(), QImage::Format_RGB888);
    QCOMPARE(form->FBackBuffer.size(), QSize(640, 160));
    QCOMPARE(form->FAlpha, 1.0);
    // The boards trade places and the new one is drawn where the older one was.
    QVERIFY2(qsizetype(largest) < boardBytes,
             qPrintable(QStringLiteral("a new game allocated %1 bytes at once").arg(largest)));
}

// The form is a widget, so these tests need the application object that this macro creates.
QTEST_MAIN(tst_Game)
#include "tst_game.moc"
