#include "platform/errorbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace Platform {

void ShowException(const QString &message)
{
    static bool boxOpen = false;
    if (boxOpen)
        return;
    boxOpen = true;
    // The box runs its own event loop: ticks and paints go on behind it.
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QMessageBox::critical(QApplication::activeWindow(), programName, message);
    boxOpen = false;
}

} // namespace Platform
