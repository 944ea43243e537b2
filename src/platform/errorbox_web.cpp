#include "platform/errorbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <emscripten.h>

namespace {
// A page's program file has no name of its own (emscripten calls it
// "this.program"): the box carries the name the program has elsewhere.
const char *const ProgramName = "fretlark";

EM_JS_DEPS(fretlark_errorbox, "$UTF8ToString");

// The page's own box, where its page has one: a dialog element of id
// "fretlark-error" with a heading for the title, a paragraph for the message
// and a button that closes it, shown modal; the page goes on behind it.
// Returns 0 where the page has no such box, 1 otherwise, also when the box is
// already open and this message is dropped.
EM_JS(int, showPageBox, (const char *title, const char *message), {
    const box = typeof document === 'undefined' ? null : document.getElementById('fretlark-error');
    if (!box || typeof box.showModal !== 'function')
        return 0;
    if (box.open)
        return 1;
    box.querySelector('h2').textContent = UTF8ToString(title);
    box.querySelector('p').textContent = UTF8ToString(message);
    box.showModal();
    return 1;
});
} // namespace

namespace Platform {

void ShowException(const QString &message)
{
    if (showPageBox(ProgramName, message.toUtf8().constData()))
        return;
    // Qt's box on a page without one, opened without a loop of its own: a
    // page's one thread cannot wait inside one.
    static QPointer<QMessageBox> open;
    if (open)
        return;
    open = new QMessageBox(QMessageBox::Critical, QString::fromLatin1(ProgramName), message, QMessageBox::Ok,
                           QApplication::activeWindow());
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->open();
}

} // namespace Platform
