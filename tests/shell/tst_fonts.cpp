#include "platform/controls.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

// The Japanese texts the program draws come out in real glyphs from the
// embedded face, whether or not the system has a CJK font of its own, while
// Latin text keeps the face the system picks. CTest runs this once per font
// setup, named in FRETLARK_FONT_SETUP: "system" with the machine's own fonts,
// "without-cjk" under a font configuration that hides every system CJK font.

namespace {
const QString EmbeddedFamily = QStringLiteral("Fretlark Fallback JP");

bool isEmbedded(const QString &family)
{
    return family.compare(EmbeddedFamily, Qt::CaseInsensitive) == 0;
}

/* The font the board's canvas starts with, which the solved banner enlarges. */
QFont bannerFont(TForm1 &form)
{
    QPainter canvas(&form.FBackBuffer);
    QFont font = canvas.font();
    font.setPixelSize(80);
    return font;
}
} // namespace

class tst_Fonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textsComeFromTheirFaces_data();
    void textsComeFromTheirFaces();
};

void tst_Fonts::initTestCase()
{
    const QString setup = qEnvironmentVariable("FRETLARK_FONT_SETUP");
    QVERIFY2(setup == "system" || setup == "without-cjk", "FRETLARK_FONT_SETUP must say system or without-cjk");
    const auto form = CreateForm1();
    QStringList systemJapanese = QFontDatabase::families(QFontDatabase::Japanese);
    systemJapanese.removeIf(isEmbedded);
    // Without these the two runs would not show that the system's fonts make no difference.
    if (setup == "without-cjk")
        QVERIFY2(systemJapanese.isEmpty(), qPrintable(systemJapanese.join(", ")));
    else
        QVERIFY2(!systemJapanese.isEmpty(), "no system Japanese font; is fonts-noto-cjk installed?");
}

void tst_Fonts::textsComeFromTheirFaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("where");
    // The characters from U+3000 on, each drawn from the embedded face: kana, kanji,
    // the ideographic space and the full-width exclamation mark.
    QTest::addColumn<int>("japanese");
    QTest::newRow("status line as first shown") << QString() << "Label2" << 5;
    QTest::newRow("status line, every digit") << QString::fromUtf8("残り: 12345, 間違い: 67890") << "Label2" << 5;
    QTest::newRow("note label") << QString() << "Label1" << 0;
    QTest::newRow("solved banner") << QString::fromUtf8("正　解　！") << "banner" << 5;
}

void tst_Fonts::textsComeFromTheirFaces()
{
    QFETCH(QString, text);
    QFETCH(QString, where);
    QFETCH(int, japanese);
    const auto form = CreateForm1();
    TLabel *label = where == "Label1" ? form->Label1 : form->Label2;
    if (text.isEmpty())
        text = label->caption();
    const QFont font = where == "banner" ? bannerFont(*form) : label->font();
    // What the system itself picks for Latin text in this font.
    const QString systemLatin = QFontInfo(QFont(font.families().value(0))).family();

    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int japaneseSeen = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
        QCOMPARE(runs.size(), 1);
        const QList<quint32> glyphs = runs.first().glyphIndexes();
        const QString family = runs.first().rawFont().familyName();
        const QString at = QStringLiteral("U+%1 in %2")
                               .arg(text.at(i).unicode(), 4, 16, QChar('0'))
                               .arg(family);
        QCOMPARE(glyphs.size(), 1);
        QVERIFY2(glyphs.first() != 0, qPrintable("missing glyph for " + at));
        if (text.at(i).unicode() >= 0x3000) {
            ++japaneseSeen;
            QVERIFY2(isEmbedded(family), qPrintable(at + ", not the embedded face"));
        } else if (!text.at(i).isSpace()) {
            QVERIFY2(!isEmbedded(family), qPrintable(at + ", not the system's choice"));
            QCOMPARE(family, systemLatin);
        }
    }
    QCOMPARE(japaneseSeen, japanese);
}

QTEST_MAIN(tst_Fonts)
#include "tst_fonts.moc"
