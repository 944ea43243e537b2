#include "platform/errorbox.h"

#include <QApplication>
#include <QMessageBox>

namespace Platform {

void ShowException(const QString &message)
{
    static bool boxOpen = false;
    if (boxOpen)
        return;
    boxOpen = true;
    // The box runs its own event loop: ticks and paints go on behind it.
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), message);
    boxOpen = false;
}

} // namespace Platform
