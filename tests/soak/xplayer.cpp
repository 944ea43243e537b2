/*
 * Drives the program from outside through XDisplay: it clicks, grabs the window's pixels and
 * compares them with a model of the marks and the possible notes. learnFreshBoard() has to succeed
 * first, since it stores the board and labels that later checks compare against. Left presses on
 * cells go through toggle(), which waits for the labels to change, updates the marks and hands
 * over to newGame() when the note label differs. solveGame() chooses a note and lets markExactly()
 * press its places until a game ends. The first failure stays in m_fault and makes solveGame()
 * stop.
 */
#include "xplayer.h"
#include "windowmodel.h"

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <vector>

using namespace WindowModel;

namespace {

// Copies the pixels, so the array can outlive the image as a key of m_noteOfLabel. Only the bytes
// are compared, not the image's size or format.
QByteArray bytesOf(const QImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
}

} // namespace

Player::Player(XDisplay &display, XDisplay::WindowId window, std::chrono::milliseconds patience,
               std::uint64_t seed)
    : m_display(display), m_window(window), m_patience(patience), m_random(seed)
{
    // With no label known yet, each of the twelve notes may be the one asked.
    for (int note = 0; note < 12; ++note)
        m_candidates.insert(note);
}

bool Player::fail(const QString &what)
{
    // The first fault wins, because later ones may only follow from it. The constant false lets
    // callers return fail(...) directly.
    if (m_fault.isEmpty())
        m_fault = QStringLiteral("after %1 presses and %2 games: %3").arg(m_presses).arg(m_games).arg(what);
    return false;
}

template <typename Done>
bool Player::waitUntil(Done done) const
{
    const auto deadline = std::chrono::steady_clock::now() + m_patience;
    // The condition is tested before the clock, so it runs at least once even with no patience,
    // and once more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(2);
    }
    return true;
}

Player::Labels Player::labels() const
{
    const QImage area = m_display.grab(m_window, LabelsArea);
    if (area.isNull())
        return {};
    // Both labels are cut from one grab and so show the same moment. Their rectangles are in
    // window coordinates and must be shifted by the grabbed area's corner.
    return {area.copy(NoteLabelArea.translated(-LabelsArea.topLeft())),
            area.copy(StatusLabelArea.translated(-LabelsArea.topLeft()))};
}

Player::Labels Player::stillLabels() const
{
    // A repaint may reach the screen in several pieces; a label is read once it stands still.
    const auto still = std::max(std::chrono::milliseconds(2), m_patience / 2000);
    Labels seen = labels();
    auto since = std::chrono::steady_clock::now();
    const bool settled = waitUntil([&] {
        const Labels now = labels();
        // A change or a failed grab restarts the still period.
        if (!(now == seen) || now.note.isNull()) {
            seen = now;
            since = std::chrono::steady_clock::now();
        }
        return !seen.note.isNull() && std::chrono::steady_clock::now() - since >= still;
    });
    return settled ? seen : Labels{};
}

QString Player::boardMismatch(const QImage &board) const
{
    // Besides reporting an unreadable window, this keeps the pixel reads below inside the image.
    if (board.size() != BoardArea.size())
        return QStringLiteral("the board cannot be read");
    for (int string = 0; string < StringCount; ++string) {
        for (int column = 0; column < DrawnColumns; ++column) {
            const QRect cell(column * CellSize, string * CellSize, CellSize, CellSize);
            // QRect::center() rounds down for an even size: a 40 pixel cell starting at 0 yields
            // 19, and the added 1 gives 20.
            const QPoint centre = cell.center() + QPoint(1, 1);
            // Drawn columns past the twelfth repeat the first frets, so a mark on fret 1 must show
            // in columns 1 and 13.
            const bool marked = m_marked.count({string, column % PitchColumns}) > 0;
            // A mark is a blue disc of radius 6 about the cell's centre; the rest is the fresh board.
            const QRect disc(centre - QPoint(8, 8), QSize(16, 16));
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    if (marked && disc.contains(x, y)) {
                        // Only the inner 5 by 5 pixels must be blue. The rest of the 16 by 16
                        // square is skipped, as the disc's edge falls there.
                        if (std::abs(x - centre.x()) <= 2 && std::abs(y - centre.y()) <= 2 && !isBlue(board.pixel(x, y)))
                            return QStringLiteral("string %1 column %2 shows no mark").arg(string).arg(column);
                        continue;
                    }
                    // An unmarked cell is compared whole, centre included, so a stray mark is
                    // found here.
                    if (board.pixel(x, y) != m_freshBoard.pixel(x, y))
                        return QStringLiteral("string %1 column %2 differs from the board at (%3,%4)%5")
                                .arg(string).arg(column).arg(x).arg(y)
                                .arg(marked ? QString() : QStringLiteral(", where no mark belongs"));
                }
        }
    }
    return {};
}

bool Player::learnFreshBoard()
{
    QImage previous;
    QStringList faults{QStringLiteral("the window never showed")};
    const bool still = waitUntil([&] {
        const QImage client = m_display.grab(m_window);
        if (client.size() != ClientSize)
            return false;
        const QImage board = client.copy(BoardArea);
        faults = boardFaults(board);
        // The first readable board is compared with a null image and cannot match, so at least two
        // equal grabs in a row are needed.
        const bool same = board == previous;
        previous = board;
        return faults.isEmpty() && same;
    });
    if (!still)
        return fail("the first board is not right: " + faults.join(QStringLiteral("; ")));
    m_freshBoard = previous;
    m_marked.clear();
    m_shown = stillLabels();
    if (m_shown.note.isNull())
        return fail("the labels never stood still");
    return true;
}

bool Player::boardIsRight()
{
    QString mismatch;
    const bool right = waitUntil([&] {
        const QImage client = m_display.grab(m_window);
        mismatch = client.size() == ClientSize ? boardMismatch(client.copy(BoardArea))
                                               : QStringLiteral("the window is %1x%2")
                                                         .arg(client.width()).arg(client.height());
        return mismatch.isEmpty();
    });
    // The mismatch is that of the last grab, taken when the patience ran out.
    return right || fail("the board is not what was pressed: " + mismatch);
}

bool Player::toggle(int string, int drawnColumn, QPoint inCell, bool *solved)
{
    const Labels before = m_shown;
    const QPoint at = clientPoint(string, drawnColumn, inCell);
    m_display.click(m_window, at, 1);
    ++m_presses;
    // Every left press on the board changes a label: the count of places left or of
    // mistakes, or, when it solves the game, the note asked.
    const bool answered = waitUntil([&] {
        const Labels now = labels();
        return !now.note.isNull() && !(now == before);
    });
    if (!answered)
        return fail(QStringLiteral("the labels did not answer a press at (%1,%2)").arg(at.x()).arg(at.y()));
    m_shown = stillLabels();
    if (m_shown.note.isNull())
        return fail("the labels never stood still");
    *solved = m_shown.note != before.note;

    // Works on a copy, as m_marked may change only once the press is known not to have solved the
    // game.
    Places after = m_marked;
    const Place place{string, drawnColumn % PitchColumns};
    if (!after.erase(place))
        after.insert(place);
    // m_shown already holds the new game's label here, so the solved one is passed from before the
    // press.
    if (*solved)
        return newGame(after, before.note);
    // A note whose places are exactly the marks, with the game still going on, cannot be the one
    // asked.
    for (int note = 0; note < 12; ++note) {
        if (after != placesOf(note))
            continue;
        if (note == m_note)
            return fail(QStringLiteral("every place of the asked note %1 is marked and the game goes on").arg(note));
        m_candidates.erase(note);
    }
    if (m_candidates.empty())
        return fail("every note's places were marked and none solved the game");
    // Elimination also finds the note: once eleven are ruled out, the last is known without being
    // tried.
    if (m_candidates.size() == 1)
        m_note = *m_candidates.begin();
    m_marked = after;
    return true;
}

bool Player::newGame(const Places &solvedWith, const QImage &solvedLabel)
{
    int solved = -1;
    // The marks that ended the game tell which note was asked, even if it was being guessed.
    for (int note : m_candidates)
        if (placesOf(note) == solvedWith)
            solved = note;
    if (solved < 0)
        return fail(QStringLiteral("a new game started although the marks were no asked note's places"));
    ++m_games;
    m_noteOfLabel[bytesOf(solvedLabel)] = solved;
    m_marked.clear();
    // Eleven candidates remain, since the solved note may not be asked twice running.
    m_candidates.clear();
    for (int note = 0; note < 12; ++note)
        if (note != solved)
            m_candidates.insert(note);
    // A label seen before names its note; it must be another one than the note just solved.
    const auto known = m_noteOfLabel.find(bytesOf(m_shown.note));
    m_note = known == m_noteOfLabel.end() ? -1 : known->second;
    if (m_note == solved)
        return fail(QStringLiteral("the new game asks for note %1 again").arg(solved));
    return true;
}

Player::Places Player::placesOf(int note)
{
    Places places;
    for (int string = 0; string < StringCount; ++string)
        for (int fret = 0; fret < PitchColumns; ++fret)
            if (noteAt(string, fret) == note)
                places.insert({string, fret});
    return places;
}

bool Player::markExactly(const Places &wanted, bool *solved)
{
    *solved = false;
    // The presses are collected first because toggle() changes m_marked. Removals go before
    // additions, so while adding, the marks stay within the wanted places and complete them only
    // with the last press.
    std::vector<Place> removals, additions;
    for (const Place &place : m_marked)
        if (!wanted.count(place))
            removals.push_back(place);
    for (const Place &place : wanted)
        if (!m_marked.count(place))
            additions.push_back(place);
    std::shuffle(removals.begin(), removals.end(), m_random);
    std::shuffle(additions.begin(), additions.end(), m_random);
    removals.insert(removals.end(), additions.begin(), additions.end());
    for (const Place &place : removals) {
        // Frets 0..3 are drawn twice; either cell will do.
        const bool twin = place.second < DrawnColumns - PitchColumns && m_random() % 2;
        const QPoint inCell(int(m_random() % CellSize), int(m_random() % CellSize));
        // Stops on a fault or a solved game; only the fault makes the result false.
        if (!toggle(place.first, place.second + (twin ? PitchColumns : 0), inCell, solved) || *solved)
            return m_fault.isEmpty();
    }
    return true;
}

bool Player::solveGame()
{
    const int gamesBefore = m_games;
    while (m_fault.isEmpty() && m_games == gamesBefore) {
        std::vector<int> candidates(m_candidates.begin(), m_candidates.end());
        // The set is never empty here: toggle() reports a fault when the last candidate goes,
        // which ends the loop. Each wrong guess removes one candidate, so the search is finite.
        const int target = m_note >= 0 ? m_note : candidates[m_random() % candidates.size()];
        bool solved = false;
        if (!markExactly(placesOf(target), &solved))
            return false;
        // Unsolved with its places marked, the target is ruled out; toggle() saw to that.
        if (!solved && m_candidates.count(target))
            return fail(QStringLiteral("the places of note %1 stay marked and unsolved").arg(target));
    }
    return m_fault.isEmpty();
}

bool Player::markFreshCell()
{
    for (;;) {
        const Place place{int(m_random() % StringCount), int(m_random() % PitchColumns)};
        Places after = m_marked;
        if (!after.insert(place).second)
            continue;
        bool solves = false;
        // Compares with all twelve notes, not just the asked one, so the press neither solves the
        // game nor rules out a candidate.
        for (int note = 0; note < 12; ++note)
            solves = solves || after == placesOf(note);
        if (solves)
            continue;
        bool solved = false;
        return toggle(place.first, place.second, {int(m_random() % CellSize), int(m_random() % CellSize)}, &solved);
    }
}

bool Player::isFading()
{
    // A single look without waiting. A window that cannot be read at its full size counts as not
    // fading.
    const QImage client = m_display.grab(m_window);
    return client.size() == ClientSize && !boardMismatch(client.copy(BoardArea)).isEmpty();
}

bool Player::press(int string, int drawnColumn, QPoint inCell, unsigned button)
{
    if (button == 1) {
        bool solved = false;
        return toggle(string, drawnColumn, inCell, &solved);
    }
    // Other buttons leave the marks and the labels kept as they were, so any effect on the board
    // shows up in the next boardIsRight().
    m_display.click(m_window, clientPoint(string, drawnColumn, inCell), button);
    ++m_presses;
    return true;
}

bool Player::pressBeside(QPoint inWindow, unsigned button)
{
    // Nothing is waited for and the model stays unchanged, whichever button is used.
    m_display.click(m_window, inWindow, button);
    ++m_presses;
    return true;
}

bool Player::pressAtRandom()
{
    const auto pick = [this](int count) { return int(m_random() % unsigned(count)); };
    const QPoint inCell(pick(CellSize), pick(CellSize));
    // Of ten equal chances, 0 to 5 press a cell with the left button, 6 to 8 with another button,
    // and 9 presses beside the board.
    const int kind = pick(10);
    if (kind < 6)
        return press(pick(StringCount), pick(DrawnColumns), inCell, 1);
    if (kind < 9) {
        static const unsigned others[] = {2, 3, 8, 9};
        return press(pick(StringCount), pick(DrawnColumns), inCell, others[pick(4)]);
    }
    // The margins and the labels below the board.
    static const QRect beside[] = {{0, 0, 697, 20}, {0, 188, 697, 64}, {668, 24, 29, 160}, {0, 24, 20, 160}};
    const QRect area = beside[pick(4)];
    // The button is 1 + 2 * 0 = 1 or 1 + 2 * 1 = 3, so right presses land beside the board too.
    return pressBeside(area.topLeft() + QPoint(pick(area.width()), pick(area.height())), unsigned(1 + 2 * pick(2)));
}
