/*
 * Checks the path from a string and fret to a note number, 0 for C up to 11 for B, and from that
 * number to its printed name. Spot checks by name anchor both lookups together, while the other
 * tests go through each string's pitch columns and the name table separately.
 */
#include "trainer/notes.h"

#include <QSet>
#include <QTest>

class tst_Notes : public QObject
{
    Q_OBJECT

private slots:
    void noteAtKnownPlaces_data();
    void noteAtKnownPlaces();
    void everyNoteLiesOncePerString();
    void namesUsePlainFlats();
};

void tst_Notes::noteAtKnownPlaces_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::newRow("open G string") << 0 << 0 << "G";
    QTest::newRow("open D string") << 1 << 0 << "D";
    QTest::newRow("open A string") << 2 << 0 << "A";
    QTest::newRow("open low E") << 3 << 0 << "E";
    QTest::newRow("fifth fret of E is open A") << 3 << 5 << "A";
    // The open D is note 2, so fret 11 gives 13, which wraps to 1, Db.
    QTest::newRow("eleventh fret of D") << 1 << 11 << "Db";
    QTest::newRow("eighth fret of E") << 3 << 8 << "C";
    QTest::newRow("first fret of A") << 2 << 1 << "Bb";
}

void tst_Notes::noteAtKnownPlaces()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, name);
    QCOMPARE(QString::fromLatin1(NoteNames[NoteAt(row, column)]), name);
}

void tst_Notes::everyNoteLiesOncePerString()
{
    for (int row = 0; row < StringCount; ++row) {
        int seen[PitchColumnCount] = {};
        for (int column = 0; column < PitchColumnCount; ++column) {
            const int note = NoteAt(row, column);
            // Must come before the count below, since the note is used as an index; a failed check
            // leaves the test.
            QVERIFY2(note >= 0 && note < 12, qPrintable(QString::number(note)));
            ++seen[note];
            // One fret is one semitone, and B (11) is followed by C (0).
            if (column > 0)
                QCOMPARE(note, (NoteAt(row, column - 1) + 1) % 12);
        }
        for (int note = 0; note < PitchColumnCount; ++note)
            QCOMPARE(seen[note], 1);
        if (row > 0) // a fourth below the string above
            QCOMPARE(NoteAt(row, 5), NoteAt(row - 1, 0));
    }
}

void tst_Notes::namesUsePlainFlats()
{
    // The white keys take the seven letters in order from C; each black key is the
    // flat of the white key above it, spelled with a plain lower-case b.
    const QString letters = QStringLiteral("CDEFGAB");
    const QList<int> whiteKeys = {0, 2, 4, 5, 7, 9, 11};
    QSet<QString> seen;
    for (int note = 0; note < 12; ++note) {
        const QString name = QString::fromLatin1(NoteNames[note]);
        // Note 11 is a white key, so note + 1 stays inside the table; note 10, for example, takes
        // "B" from entry 11 and becomes "Bb".
        const QString expected = whiteKeys.contains(note)
                ? QString(letters[whiteKeys.indexOf(note)])
                : QString::fromLatin1(NoteNames[note + 1]) + QLatin1Char('b');
        QCOMPARE(name, expected);
        // Holds only for pure ASCII names: a Latin-1 byte above 127 would turn into two bytes in
        // UTF-8.
        QCOMPARE(name.toUtf8(), QByteArray(NoteNames[note]));
        seen.insert(name);
    }
    // The set drops duplicates, so a size of 12 means that no two notes share a name.
    QCOMPARE(seen.size(), 12);
}

QTEST_APPLESS_MAIN(tst_Notes)
#include "tst_notes.moc"
