#include "shell/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
// Plain widgets report as nameless client areas; the window and the board are more.
QAccessibleInterface *fretlarkInterface(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TImage"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}
} // namespace

void SetUpAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(fretlarkInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
