#include "boardfixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <utility>
#include <vector>

// What assistive technology learns of the window through Qt's accessibility
// interfaces: the window as a frame with its title, the board with a name and
// a description of the game, and events when the status line and the board
// change and when a game is solved.

namespace {
using Heard = std::vector<std::pair<QObject *, QAccessible::Event>>;
Heard *listener = nullptr;

void hear(QAccessibleEvent *event)
{
    if (listener)
        listener->emplace_back(event->object(), event->type());
}

bool contains(const Heard &heard, QObject *object, QAccessible::Event type)
{
    return std::find(heard.begin(), heard.end(), std::make_pair(object, type)) != heard.end();
}

QString description(TForm1 &form)
{
    return QAccessible::queryAccessibleInterface(form.Image1)->text(QAccessible::Description);
}
} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_heard.clear(); }
    void windowIsAFrameNamedFretlark();
    void boardIsNamedAndDescribesTheGame();
    void pressesAreHeardOnTheStatusLineAndTheBoard_data();
    void pressesAreHeardOnTheStatusLineAndTheBoard();
    void solvingIsAnnouncedOnce();

private:
    Heard m_heard;
};

void tst_Accessibility::initTestCase()
{
    listener = &m_heard;
    QAccessible::installUpdateHandler(hear);
    // As when a screen reader is running: only then does Qt send its events.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void tst_Accessibility::windowIsAFrameNamedFretlark()
{
    ManualClock clock;
    const auto form = CreateForm1();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Fretlark"));
    // The board and both labels are among its children, so a reader reaches them.
    QList<QObject *> children;
    for (int i = 0; i < window->childCount(); ++i)
        children << window->child(i)->object();
    QVERIFY(children.contains(form->Image1));
    QVERIFY(children.contains(form->Label1));
    QVERIFY(children.contains(form->Label2));
    // The hidden texture is nothing to read.
    QVERIFY(QAccessible::queryAccessibleInterface(form->Image2)->state().invisible);
}

void tst_Accessibility::boardIsNamedAndDescribesTheGame()
{
    ManualClock clock;
    ScriptedRandom random;
    random.draws = {3}; // Eb
    const auto form = CreateForm1();
    QAccessibleInterface *board = QAccessible::queryAccessibleInterface(form->Image1);
    QVERIFY(board);
    QCOMPARE(board->role(), QAccessible::Graphic);
    QCOMPARE(board->text(QAccessible::Name), QStringLiteral("Fretboard"));
    QCOMPARE(board->text(QAccessible::Description), QStringLiteral("Mark every place of Eb. 0 places are marked."));
    clickCell(*form, 0, 8); // Eb on the G string
    QCOMPARE(description(*form), QStringLiteral("Mark every place of Eb. 1 place is marked."));
    clickCell(*form, 3, 0); // E, a wrong place, still a mark
    QCOMPARE(description(*form), QStringLiteral("Mark every place of Eb. 2 places are marked."));
    clickCell(*form, 3, 12); // the same cell again, on its twin: the mark goes
    QCOMPARE(description(*form), QStringLiteral("Mark every place of Eb. 1 place is marked."));
}

void tst_Accessibility::pressesAreHeardOnTheStatusLineAndTheBoard_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("heard");
    QTest::newRow("left press") << Qt::LeftButton << true;
    QTest::newRow("right press") << Qt::RightButton << false;
}

void tst_Accessibility::pressesAreHeardOnTheStatusLineAndTheBoard()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, heard);
    ManualClock clock;
    const auto form = CreateForm1();
    m_heard.clear();
    clickCell(*form, 1, 5, button);
    QCOMPARE(contains(m_heard, form->Label2, QAccessible::NameChanged), heard);
    QCOMPARE(contains(m_heard, form->Image1, QAccessible::DescriptionChanged), heard);
    QVERIFY(!contains(m_heard, form->Image1, QAccessible::Alert));
}

void tst_Accessibility::solvingIsAnnouncedOnce()
{
    ManualClock clock;
    const auto form = CreateForm1();
    const QString before = description(*form);
    const auto places = placesOf(form->FCurrentNote);
    for (std::size_t i = 0; i + 1 < places.size(); ++i)
        clickCell(*form, places[i].y(), places[i].x());
    QVERIFY(!contains(m_heard, form->Image1, QAccessible::Alert));
    m_heard.clear();
    clickCell(*form, places.back().y(), places.back().x());
    QCOMPARE(std::count(m_heard.begin(), m_heard.end(), std::make_pair<QObject *>(form->Image1, QAccessible::Alert)), 1);
    // Then the new game is described: another note, nothing marked.
    QVERIFY(description(*form) != before);
    QVERIFY(description(*form).endsWith(QStringLiteral(" 0 places are marked.")));
    QVERIFY(description(*form).contains(QString::fromLatin1(NoteNames[form->FCurrentNote])));
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
