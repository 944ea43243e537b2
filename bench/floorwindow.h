#pragma once

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <cstdio>

// What the floors share: a window of the program's size at a place of its own,
// so that no window of a run covers another.

inline void showFloor(QWidget &window, const char *title, QPoint position)
{
    window.setWindowTitle(QString::fromLatin1(title));
    window.resize(697, 252);
    window.move(position);
    window.show();
}

/* One of the program's two labels, at its place and size, in the program's
   face; fallbackFamily, where given, is the family its Japanese comes from. */
inline void addFloorLabel(QWidget &window, QPoint position, int pixelHeight, const QString &text,
                          const QString &fallbackFamily = {})
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    if (!fallbackFamily.isEmpty())
        font.setFamilies({QStringLiteral("Tahoma"), fallbackFamily});
    auto *label = new QLabel(text, &window);
    label->setFont(font);
    label->move(position);
    label->adjustSize();
}

/* Fills a colour the program never shows, so its first paint can be seen from
   outside, then only waits. */
class PaintOnceWindow : public QWidget
{
public:
    PaintOnceWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x12, 0x34, 0x56));
        if (!m_told && screen()) {
            // The refresh rate the program paces its repaints to on this display.
            std::printf("refresh_rate %g\n", screen()->refreshRate());
            std::fflush(stdout);
            m_told = true;
        }
    }

private:
    bool m_told = false;
};
