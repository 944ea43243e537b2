#include "boardfixture.h"
#include "testrun.h"

#include <QWindow>

#include <map>
#include <random>
#include <utility>

// A storm of presses of every kind through the events Qt delivers, checked
// after each one against the rules as a player knows them, written down here
// again without the trainer's own note functions.

namespace {

// Every fret 0..11 of each string by name, the top string first as on screen.
const char *const Neck[4][12] = {
    {"G", "Ab", "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb"},
    {"D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B", "C", "Db"},
    {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"},
    {"E", "F", "Gb", "G", "Ab", "A", "Bb", "B", "C", "Db", "D", "Eb"},
};
const QStringList NoteNames = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr int Strings = 4;
constexpr int Frets = 12;
constexpr int Cell = 40;
constexpr QPoint BoardInWindow(24, 24);
constexpr QSize BoardSize(640, 160);

// What the player sees: the note asked, the marks, the status line.
struct Rules
{
    QString note;
    bool marked[Strings][Frets] = {};

    /* A left press at board pixel (x, y); true when it solves the game. */
    bool press(int x, int y)
    {
        // Less than a cell left of or above the board still counts as the first column or row.
        if (x <= -Cell || y <= -Cell)
            return false;
        const int fret = std::max(x, 0) / Cell % Frets;
        const int string = std::max(y, 0) / Cell % Strings;
        marked[string][fret] = !marked[string][fret];
        return remaining() == 0 && mistakes() == 0;
    }

    int remaining() const
    {
        int count = 0;
        for (int s = 0; s < Strings; ++s)
            for (int f = 0; f < Frets; ++f)
                count += Neck[s][f] == note && !marked[s][f];
        return count;
    }

    int mistakes() const
    {
        int count = 0;
        for (int s = 0; s < Strings; ++s)
            for (int f = 0; f < Frets; ++f)
                count += Neck[s][f] != note && marked[s][f];
        return count;
    }

    QString status() const
    {
        return QStringLiteral("残り: %1, 間違い: %2").arg(remaining()).arg(mistakes());
    }

    void clearMarks() { std::fill(&marked[0][0], &marked[0][0] + Strings * Frets, false); }
};

/* 100,000 presses, or FRETLARK_STORM_PRESSES (scripts/test-sanitized sends a quarter:
   under the sanitizers every press costs several times more). */
int stormPresses()
{
    bool ok = false;
    const int presses = qEnvironmentVariable("FRETLARK_STORM_PRESSES").toInt(&ok);
    if (ok && presses > 0)
        return presses;
    return 100'000;
}

enum class Path { WidgetPress, WidgetClick, WidgetDoubleClick, WindowPress, WindowClick, WindowDoubleClick };

const char *pathName(Path path)
{
    switch (path) {
    case Path::WidgetPress: return "press on the board widget";
    case Path::WidgetClick: return "click on the board widget";
    case Path::WidgetDoubleClick: return "double-click event to the board widget";
    case Path::WindowPress: return "press and release in the window";
    case Path::WindowClick: return "click in the window";
    case Path::WindowDoubleClick: return "double click in the window";
    }
    return "?";
}

bool throughWindow(Path path)
{
    return path == Path::WindowPress || path == Path::WindowClick || path == Path::WindowDoubleClick;
}

class Storm
{
public:
    Storm(TForm1 &form, quint64 seed) : m_form(form), m_events(seed), m_draws(seed ^ 0x9e3779b97f4a7c15ull)
    {
        Platform::setRandomSource([this](int range) {
            ++m_drawsTaken;
            m_lastRange = range;
            m_lastDraw = std::uniform_int_distribution<int>(0, std::max(range, 1) - 1)(m_draws);
            return m_lastDraw;
        });
    }
    ~Storm() { Platform::setRandomSource({}); }

    /* The window's first game; the draw that made it came from the system generator. */
    bool start(QString *why)
    {
        m_rules.note = m_form.Label1->caption();
        if (!NoteNames.contains(m_rules.note))
            return fail(why, "the first game asks for " + m_rules.note);
        return agrees(why);
    }

    /* One random action: a press, click or double click somewhere, with any button. */
    bool step(QString *why)
    {
        // Spells of aimed presses between spells of noise, so that games get solved.
        if (pick(40) == 0)
            m_aiming = !m_aiming;
        const Path path = Path(pick(6));
        const Qt::MouseButton button = pickButton();
        const Qt::KeyboardModifiers modifiers = pickModifiers();
        QPoint point = throughWindow(path) ? pickWindowPoint() : pickBoardPoint();
        Path sent = path;
        // QTest turns the widget's own origin into its centre; the window can reach that pixel.
        if (!throughWindow(path) && point.isNull()) {
            sent = Path::WindowClick;
            point = BoardInWindow;
        }
        m_last = QStringLiteral("%1 with button 0x%2, modifiers 0x%3 at %4 %5,%6")
                         .arg(pathName(sent))
                         .arg(int(button), 0, 16)
                         .arg(int(modifiers), 0, 16)
                         .arg(throughWindow(sent) ? "window" : "board")
                         .arg(point.x())
                         .arg(point.y());

        const QPoint boardPoint = throughWindow(sent) ? point - BoardInWindow : point;
        const bool onBoard = !throughWindow(sent) || QRect(QPoint(), BoardSize).contains(boardPoint);
        int pressesDelivered = 1;
        const int drawsBefore = m_drawsTaken;
        switch (sent) {
        case Path::WidgetPress:
            QTest::mousePress(m_form.Image1, button, modifiers, point);
            QTest::mouseRelease(m_form.Image1, button, modifiers, point);
            break;
        case Path::WidgetClick:
            QTest::mouseClick(m_form.Image1, button, modifiers, point);
            break;
        case Path::WidgetDoubleClick:
            // The widget gets the double-click event alone, which counts as one press.
            QTest::mouseDClick(m_form.Image1, button, modifiers, point);
            break;
        case Path::WindowPress:
            QTest::mousePress(m_form.windowHandle(), button, modifiers, point);
            QTest::mouseRelease(m_form.windowHandle(), button, modifiers, point);
            break;
        case Path::WindowClick:
            QTest::mouseClick(m_form.windowHandle(), button, modifiers, point);
            break;
        case Path::WindowDoubleClick:
            // A press, then the second press as a double-click event: both toggle.
            QTest::mouseDClick(m_form.windowHandle(), button, modifiers, point);
            pressesDelivered = 2;
            break;
        }
        m_presses += pressesDelivered;
        if (button != Qt::LeftButton || !onBoard)
            return agrees(why);
        for (int i = 0; i < pressesDelivered; ++i) {
            ++m_leftPresses;
            const QString solvedNote = m_rules.note;
            if (m_rules.press(boardPoint.x(), boardPoint.y())) {
                // A double click that solves toggles again on the new board.
                if (!newGame(solvedNote, drawsBefore, why))
                    return false;
                if (i + 1 < pressesDelivered)
                    m_rules.press(boardPoint.x(), boardPoint.y());
                break;
            }
        }
        return agrees(why);
    }

    int presses() const { return m_presses; }
    int leftPresses() const { return m_leftPresses; }
    int games() const { return m_games; }
    /* How many of the 132 (asked, next) pairs of notes the storm saw. */
    int followersSeen() const { return int(m_nextNote.size()); }
    QString lastAction() const { return m_last; }

private:
    bool fail(QString *why, const QString &what) const
    {
        *why = what;
        return false;
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_events); }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_events); }

    Qt::MouseButton pickButton()
    {
        static const Qt::MouseButton others[] = {Qt::RightButton, Qt::MiddleButton, Qt::BackButton,
                                                 Qt::ForwardButton, Qt::ExtraButton4, Qt::ExtraButton5};
        return pick(100) < 45 ? Qt::LeftButton : others[pick(6)];
    }

    Qt::KeyboardModifiers pickModifiers()
    {
        static const Qt::KeyboardModifier all[] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                                   Qt::MetaModifier, Qt::KeypadModifier};
        Qt::KeyboardModifiers modifiers;
        if (pick(2) == 0)
            for (Qt::KeyboardModifier modifier : all)
                if (pick(3) == 0)
                    modifiers |= modifier;
        return modifiers;
    }

    /* A pixel that moves the marks toward the asked note: the first wrong or missing mark,
       in its own cell or, with twins, also in one further along or down the board. */
    QPoint towardSolution(bool twins)
    {
        for (int s = 0; s < Strings; ++s)
            for (int f = 0; f < Frets; ++f)
                if ((Neck[s][f] == m_rules.note) != m_rules.marked[s][f])
                    return {(f + (twins ? Frets * pick(2) : 0)) * Cell + pick(Cell),
                            (s + (twins ? Strings * pick(2) : 0)) * Cell + pick(Cell)};
        return {1, 1};
    }

    /* Anywhere a press can be sent to the board widget. */
    QPoint pickBoardPoint()
    {
        static const int edgesX[] = {-41, -40, -39, -1, 0, 1, 39, 40, 41, 79, 80, 479, 480, 639, 640, 641, 1279, 1280};
        static const int edgesY[] = {-41, -40, -39, -1, 0, 1, 39, 40, 41, 79, 80, 119, 120, 159, 160, 161, 319, 320};
        if (m_aiming && pick(10) < 8)
            return towardSolution(true);
        switch (pick(10)) {
        case 0:
            return towardSolution(true);
        case 3:
            return {edgesX[pick(std::size(edgesX))], edgesY[pick(std::size(edgesY))]};
        case 4:
            return {between(-400, 4000), between(-400, 4000)};
        case 5:
            return {between(-60, 0), between(-60, 200)};
        case 6:
            return {between(-1'000'000, 1'000'000), between(-1'000'000, 1'000'000)};
        default:
            return {between(0, BoardSize.width() - 1), between(0, BoardSize.height() - 1)};
        }
    }

    /* Anywhere in the window: the board, its edges and the margins around it. */
    QPoint pickWindowPoint()
    {
        const QSize window = m_form.size();
        if (m_aiming && pick(10) < 8)
            return BoardInWindow + towardSolution(false);
        switch (pick(4)) {
        case 0:
            return BoardInWindow + towardSolution(false);
        case 1: {
            static const int edges[] = {-1, 0, 39, 40, 639, 640};
            static const int edgesY[] = {-1, 0, 39, 40, 159, 160};
            return BoardInWindow + QPoint(edges[pick(6)], edgesY[pick(6)]);
        }
        default:
            return {between(0, window.width() - 1), between(0, window.height() - 1)};
        }
    }

    bool newGame(const QString &solvedNote, int drawsBefore, QString *why)
    {
        ++m_games;
        const QString next = m_form.Label1->caption();
        if (m_drawsTaken != drawsBefore + 1 || m_lastRange != 11)
            return fail(why, QStringLiteral("a new game took %1 draws, the last of range %2")
                                     .arg(m_drawsTaken - drawsBefore)
                                     .arg(m_lastRange));
        if (!NoteNames.contains(next))
            return fail(why, "the new game asks for " + next);
        if (next == solvedNote)
            return fail(why, "the new game asks for " + next + " again");
        // Uniform among the other eleven: each draw of 0..10 names its own other note.
        const auto [drawn, fresh] = m_nextNote.try_emplace({solvedNote, m_lastDraw}, next);
        if (drawn->second != next)
            return fail(why, QStringLiteral("after %1, draw %2 gave %3 once and %4 now")
                                     .arg(solvedNote).arg(m_lastDraw).arg(drawn->second, next));
        const auto [named, unseen] = m_drawOf.try_emplace({solvedNote, next}, m_lastDraw);
        if (named->second != m_lastDraw)
            return fail(why, QStringLiteral("after %1, draws %2 and %3 both gave %4")
                                     .arg(solvedNote).arg(named->second).arg(m_lastDraw).arg(next));
        m_rules.note = next;
        m_rules.clearMarks();
        return true;
    }

    bool agrees(QString *why) const
    {
        if (m_drawsTaken != m_games)
            return fail(why, QStringLiteral("%1 draws in %2 new games").arg(m_drawsTaken).arg(m_games));
        for (int s = 0; s < Strings; ++s)
            for (int f = 0; f < Frets; ++f)
                if (m_form.FChecked[s][f] != m_rules.marked[s][f])
                    return fail(why, QStringLiteral("string %1 fret %2 is %3marked, the rules say %4")
                                             .arg(s).arg(f).arg(m_form.FChecked[s][f] ? "" : "not ")
                                             .arg(m_rules.marked[s][f] ? "marked" : "unmarked"));
        if (m_form.Label1->caption() != m_rules.note)
            return fail(why, "the note reads " + m_form.Label1->caption() + ", not " + m_rules.note);
        if (m_form.Label2->caption() != m_rules.status())
            return fail(why, "the status reads " + m_form.Label2->caption() + ", not " + m_rules.status());
        return true;
    }

    TForm1 &m_form;
    std::mt19937_64 m_events;
    std::mt19937_64 m_draws;
    Rules m_rules;
    int m_drawsTaken = 0;
    int m_lastRange = 0;
    int m_lastDraw = 0;
    bool m_aiming = false;
    int m_presses = 0;
    int m_leftPresses = 0;
    int m_games = 0;
    std::map<std::pair<QString, int>, QString> m_nextNote;
    std::map<std::pair<QString, QString>, int> m_drawOf;
    QString m_last;
};

} // namespace

class tst_Storm : public QObject
{
    Q_OBJECT

private slots:
    void everyPressFollowsTheRules();
};

void tst_Storm::everyPressFollowsTheRules()
{
    const quint64 seed = testSeed();
    const int wanted = stormPresses();
    qInfo("seed %llu (set FRETLARK_SEED to repeat), %d presses", seed, wanted);

    ManualClock clock(3'600'000);
    const auto form = createHandTickedForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    Storm storm(*form, seed);
    QString why;
    QVERIFY2(storm.start(&why), qPrintable(why));
    while (storm.presses() < wanted) {
        const int before = storm.presses();
        if (!storm.step(&why))
            QFAIL(qPrintable(QStringLiteral("seed %1, press %2 (%3): %4")
                                     .arg(seed).arg(before + 1).arg(storm.lastAction(), why)));
    }
    qInfo("%d presses, %d of them left on the board, %d games solved, %d of 132 note pairs seen",
          storm.presses(), storm.leftPresses(), storm.games(), storm.followersSeen());
    // Enough games that a new note could not avoid one of its eleven successors by chance.
    QVERIFY2(storm.games() < 2000 || storm.followersSeen() == 132,
             qPrintable(QStringLiteral("seed %1: only %2 of the 132 pairs of notes followed each other")
                                .arg(seed).arg(storm.followersSeen())));
}

QTEST_MAIN(tst_Storm)
#include "tst_storm.moc"
