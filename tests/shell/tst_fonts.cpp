#include "platform/controls.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

// The Japanese texts the program draws come out in real glyphs, in the fonts
// the program really uses, whether or not the system has a CJK font: the
// embedded subset stands in where none is installed and steps back where one
// is. CTest runs this once per font setup, named in FRETLARK_EXPECTED_CJK_FONT:
// "system" with the machine's own fonts, "embedded" under a font
// configuration that hides every system CJK font.

namespace {
const QString EmbeddedFamily = QStringLiteral("Fretlark Fallback JP");

bool expectEmbedded()
{
    return qEnvironmentVariable("FRETLARK_EXPECTED_CJK_FONT") == QLatin1String("embedded");
}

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
    void japaneseTextsHaveRealGlyphs_data();
    void japaneseTextsHaveRealGlyphs();
};

void tst_Fonts::initTestCase()
{
    const QString setup = qEnvironmentVariable("FRETLARK_EXPECTED_CJK_FONT");
    QVERIFY2(setup == "system" || setup == "embedded",
             "FRETLARK_EXPECTED_CJK_FONT must say system or embedded");
    const auto form = CreateForm1();
    QStringList systemJapanese = QFontDatabase::families(QFontDatabase::Japanese);
    systemJapanese.removeIf(isEmbedded);
    // Without these the two runs could not tell the fallback from the system's fonts.
    if (expectEmbedded())
        QVERIFY2(systemJapanese.isEmpty(), qPrintable(systemJapanese.join(", ")));
    else
        QVERIFY2(!systemJapanese.isEmpty(), "no system Japanese font; is fonts-noto-cjk installed?");
}

void tst_Fonts::japaneseTextsHaveRealGlyphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("banner");
    QTest::newRow("status line as first shown") << QString() << false;
    QTest::newRow("status line, every digit") << QString::fromUtf8("残り: 12345, 間違い: 67890") << false;
    QTest::newRow("solved banner") << QString::fromUtf8("正　解　！") << true;
}

void tst_Fonts::japaneseTextsHaveRealGlyphs()
{
    QFETCH(QString, text);
    QFETCH(bool, banner);
    const auto form = CreateForm1();
    if (text.isEmpty())
        text = form->Label2->caption();

    QTextLayout layout(text, banner ? bannerFont(*form) : form->Label2->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int japanese = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
        QCOMPARE(runs.size(), 1);
        const QList<quint32> glyphs = runs.first().glyphIndexes();
        const QString family = runs.first().rawFont().familyName();
        const QString where = QStringLiteral("U+%1 in %2")
                                  .arg(text.at(i).unicode(), 4, 16, QChar('0'))
                                  .arg(family);
        QCOMPARE(glyphs.size(), 1);
        QVERIFY2(glyphs.first() != 0, qPrintable("missing glyph for " + where));
        if (text.at(i).unicode() < 0x3000)
            continue;
        ++japanese;
        if (expectEmbedded())
            QVERIFY2(isEmbedded(family), qPrintable(where));
        else
            QVERIFY2(!isEmbedded(family), qPrintable(where + ", not a system font"));
    }
    QVERIFY(japanese >= 3);
}

QTEST_MAIN(tst_Fonts)
#include "tst_fonts.moc"
