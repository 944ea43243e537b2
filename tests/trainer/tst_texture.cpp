/*
 * Reads the fretboard PNG from the Qt resources, splits it into chunks, inflates it and undoes the
 * row filters by hand. Qt Test runs initTestCase() first; it fills m_chunks and m_stored, which
 * the other tests only read. They then compare the header fields, the form's picture and the
 * image's colour statistics with fixed expectations.
 */
#include "boardfixture.h"

#include <QFile>
#include <QtEndian>

// The texture as stored: its chunks, and the pixels its rows hold, decoded
// here independently of Qt's reader so the two can be compared.
class tst_Texture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileHasTheStoredFormat();
    void decodedPixelsEqualTheStoredValues();
    void looksLikeDarkBrownWood();

private:
    struct Chunk
    {
        QByteArray type;
        QByteArray data;
    };
    QList<Chunk> m_chunks;
    QImage m_stored;
};

namespace {
// PNG integers are big-endian. Four bytes must be readable from at on.
quint32 be32(const QByteArray &bytes, int at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// PNG's Paeth predictor: whichever neighbour lies nearest a + b - c, ties going to a, then b. With
// a = 20, b = 5, c = 10, p is 15, a and c are both 5 away, and a wins.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = qAbs(p - a), pb = qAbs(p - b), pc = qAbs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
} // namespace

void tst_Texture::initTestCase()
{
    QFile file(":/assets/fretboard.png");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    QCOMPARE(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QByteArray compressed;
    // A chunk is length, type, data and CRC, so 12 bytes surround the data. IHDR at 8 holds 13
    // bytes, which puts the next chunk at 33. The CRC is skipped.
    for (int at = 8; at < png.size();) {
        const int length = int(be32(png, at));
        m_chunks.append({png.mid(at + 4, 4), png.mid(at + 8, length)});
        // The IDAT chunks together carry one zlib stream, so they are joined before inflating.
        if (m_chunks.last().type == "IDAT")
            compressed += m_chunks.last().data;
        at += 12 + length;
    }

    // qUncompress wants the expected size in front of the zlib stream.
    const int width = 600, height = 160, stride = width * 4;
    QByteArray sized(4, '\0');
    // Each row has a filter byte before its pixels: 2401 * 160 = 384160 bytes.
    qToBigEndian<quint32>(quint32((stride + 1) * height), sized.data());
    const QByteArray raw = qUncompress(sized + compressed);
    QCOMPARE(raw.size(), (stride + 1) * height);

    m_stored = QImage(width, height, QImage::Format_RGBA8888);
    // The row above the first counts as zeros.
    QByteArray previous(stride, '\0');
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const uchar *>(raw.constData()) + y * (stride + 1);
        uchar *out = m_stored.scanLine(y);
        const auto *up = reinterpret_cast<const uchar *>(previous.constData());
        for (int i = 0; i < stride; ++i) {
            // Filters work bytewise against the same channel one pixel back, already decoded in
            // out.
            const int left = i >= 4 ? out[i - 4] : 0;
            const int upLeft = i >= 4 ? up[i - 4] : 0;
            const int predictors[] = {0, left, up[i], (left + up[i]) / 2, paeth(left, up[i], upLeft)};
            // Checked before the filter byte indexes predictors.
            QVERIFY(in[0] < 5);
            // The sum wraps modulo 256: 200 + 100 gives 44.
            out[i] = uchar(in[1 + i] + predictors[in[0]]);
        }
        previous = QByteArray(reinterpret_cast<const char *>(out), stride);
    }
}

void tst_Texture::fileHasTheStoredFormat()
{
    QStringList types;
    for (const Chunk &chunk : m_chunks)
        types << QString::fromLatin1(chunk.type);
    // Keeps first appearances, so several IDAT chunks still pass while the order is checked.
    types.removeDuplicates();
    QCOMPARE(types, QStringList({"IHDR", "sRGB", "gAMA", "pHYs", "IDAT", "IEND"}));

    const QByteArray header = m_chunks[0].data;
    QCOMPARE(be32(header, 0), 600u);
    QCOMPARE(be32(header, 4), 160u);
    QCOMPARE(int(header[8]), 8);  // bits per channel
    QCOMPARE(int(header[9]), 6);  // red, green, blue and alpha
    QCOMPARE(int(header[12]), 0); // not interlaced
    QCOMPARE(m_chunks[1].data, QByteArray(1, '\0')); // perceptual intent
    // Gamma times 100000, here 1/2.2.
    QCOMPARE(be32(m_chunks[2].data, 0), 45455u);
    QCOMPARE(be32(m_chunks[3].data, 0), 3778u);
    QCOMPARE(be32(m_chunks[3].data, 4), 3778u);
    QCOMPARE(int(m_chunks[3].data[8]), 1); // per metre
}

void tst_Texture::decodedPixelsEqualTheStoredValues()
{
    const auto form = LoadForm1();
    const QImage &decoded = form->Image2->picture();
    QCOMPARE(decoded.size(), m_stored.size());
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            const QColor stored = m_stored.pixelColor(x, y);
            // Opaque pixels keep their exact channels even in a premultiplied format.
            QCOMPARE(stored.alpha(), 255);
            QCOMPARE(decoded.pixelColor(x, y), stored);
        }
    }
}

void tst_Texture::looksLikeDarkBrownWood()
{
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < m_stored.height(); ++y) {
        for (int x = 0; x < m_stored.width(); ++x) {
            const QColor colour = m_stored.pixelColor(x, y);
            red += colour.red();
            green += colour.green();
            blue += colour.blue();
        }
    }
    const double count = m_stored.width() * m_stored.height();
    QVERIFY(qAbs(red / count - 81) < 4);
    QVERIFY(qAbs(green / count - 55) < 4);
    QVERIFY(qAbs(blue / count - 30) < 4);
    // The grain runs along the strings: neighbours along a row differ less than along a column.
    double alongRow = 0, acrossRows = 0;
    // Stopping one short keeps both neighbours inside the image and gives both sums equally many
    // pairs, so the totals compare directly.
    for (int y = 0; y + 1 < m_stored.height(); ++y) {
        for (int x = 0; x + 1 < m_stored.width(); ++x) {
            const int here = m_stored.pixelColor(x, y).red();
            alongRow += qAbs(m_stored.pixelColor(x + 1, y).red() - here);
            acrossRows += qAbs(m_stored.pixelColor(x, y + 1).red() - here);
        }
    }
    QVERIFY2(alongRow * 2 < acrossRows, qPrintable(QString("%1 %2").arg(alongRow).arg(acrossRows)));
}

QTEST_MAIN(tst_Texture)
#include "tst_texture.moc"
