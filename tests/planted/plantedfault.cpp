#include "plantedfault.h"

#include <QByteArray>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <cstring>
#include <thread>
#include <vector>

namespace {

char *volatile keptBuffer = nullptr;
volatile int readSum = 0;

void leakABuffer()
{
    char *buffer = new char[64];
    std::memset(buffer, 0x5a, 64);
    keptBuffer = buffer; // the one kept before is now lost
}

// Repaints the board in each update its window is given, as a program that
// paces itself on the screen's frames does: on Wayland Qt's Wayland client hands
// the window its update when the compositor's frame callback comes, so the
// paint, and the leak made in it, run under the client's frames.
class PaintOnWindowUpdates : public QObject
{
public:
    explicit PaintOnWindowUpdates(QWidget *board) : m_board(board) {}
    bool inWindowUpdate = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            inWindowUpdate = true;
            m_board->repaint();
            inWindowUpdate = false;
        }
        return false;
    }

private:
    QWidget *m_board;
};

/* Each paint the program asks for asks its window for an update once it has been
   shown, and the board's paint in that update leaks. */
void leakInWindowUpdates(QPainter &painter)
{
    auto *board = dynamic_cast<QWidget *>(painter.device());
    QWindow *window = board ? board->window()->windowHandle() : nullptr;
    if (!window)
        return;
    static PaintOnWindowUpdates *updates = nullptr;
    if (!updates) {
        updates = new PaintOnWindowUpdates(board);
        updates->setParent(window);
        window->installEventFilter(updates);
    }
    if (updates->inWindowUpdate)
        leakABuffer();
    else // after this paint's frame is committed, so that the update waits for its frame callback
        QMetaObject::invokeMethod(window, [window] { window->requestUpdate(); }, Qt::QueuedConnection);
}

void raceWithAnotherThread()
{
    std::vector<int> buffer(1024, 1);
    // Through volatile, so that each element is read and written as written here.
    std::thread reader([&buffer] {
        const volatile int *values = buffer.data();
        int sum = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i)
            sum += values[i];
        readSum = sum;
    });
    // No lock, no order: written while the other thread may be reading it.
    volatile int *values = buffer.data();
    for (std::size_t i = 0; i < buffer.size(); ++i)
        values[i] = 2;
    reader.join();
}

// The same with the toolkit's code on the other side: Qt's copy of the buffer,
// a memcpy inside libQt6Core, while this thread writes it. A buffer of another
// size than the one above, so that it lies elsewhere: ThreadSanitizer reports a
// race at an address it has reported once already no more.
void raceWithALibraryCopy()
{
    std::vector<int> buffer(4096, 1);
    std::thread copier([&buffer] {
        const QByteArray copy(reinterpret_cast<const char *>(buffer.data()),
                              qsizetype(buffer.size() * sizeof(int)));
        readSum = copy.at(0);
    });
    volatile int *values = buffer.data();
    for (std::size_t i = 0; i < buffer.size(); ++i)
        values[i] = 2;
    copier.join();
}

void leavePixelsUnset(QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || !engine->paintDevice() || engine->paintDevice()->devType() != QInternal::Image)
        return;
    auto *store = static_cast<QImage *>(engine->paintDevice());
    if (store->depth() != 32 || store->width() < 8)
        return;
    // The window's top left corner in its backing store, a margin nothing is drawn
    // on and no check of the board or the labels reads.
    const unsigned char *unset = new unsigned char[32];
    std::memcpy(store->scanLine(0), unset, 32);
    delete[] unset;
}

} // namespace

void PlantedFault::whilePainting(QPainter &painter)
{
    static const QByteArray kind = qgetenv("FRETLARK_PLANTED_FAULT");
    if (kind == "leak") {
        leakInWindowUpdates(painter);
    } else if (kind == "race") {
        raceWithAnotherThread();
        raceWithALibraryCopy();
    } else if (kind == "uninit") {
        leavePixelsUnset(painter);
    }
}
