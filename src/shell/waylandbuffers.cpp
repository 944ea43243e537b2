#include "shell/waylandbuffers.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace {
const char *const BufferIntegrationVariable = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
// No client buffer integration has this name, so Qt loads none.
const char *const NoIntegration = "none";

QtMessageHandler previousHandler = nullptr;

// Qt reports the integration it could not load; here that is the point, not a fault.
void dropMissingIntegrationNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool notice = type == QtWarningMsg && context.category
                        && qstrcmp(context.category, "qt.qpa.wayland") == 0
                        && (message.startsWith(QLatin1String("Failed to load client buffer integration"))
                            || message.startsWith(QLatin1String("Available client buffer integrations")));
    if (notice)
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

// Qt's Wayland client always sends widget windows, which are raster surfaces, in
// wl_shm buffers. It still initialises its client buffer integration (wayland-egl
// unless the compositor names another) for OpenGL surfaces, and in Qt 6.4 also to
// ask whether it may draw the window's title bar: that alone maps libEGL's Mesa
// driver and LLVM, some 50 MiB. QT_WAYLAND_CLIENT_BUFFER_INTEGRATION is Qt's
// documented choice of that integration; one that does not exist leaves wl_shm
// alone. The cost: Qt 6.4 then draws no title bar of its own, so the window is
// framed only where the compositor decorates windows itself (xdg-decoration).
void UseSharedMemoryOnWayland()
{
    if (qEnvironmentVariableIsSet(BufferIntegrationVariable))
        return;
    qputenv(BufferIntegrationVariable, NoIntegration);
    previousHandler = qInstallMessageHandler(dropMissingIntegrationNotice);
}
