#include "shell/waylandbuffers.h"

#include <QtGlobal>

// Qt's Wayland client always sends widget windows, which are raster surfaces, in
// wl_shm buffers. It still initialises a client buffer integration (wayland-egl
// unless the compositor names another) for OpenGL surfaces, and Qt 6.4 also uses
// it to decide whether it may draw a window's title bar: that alone maps EGL's
// Mesa driver and LLVM, some 50 MiB. From Qt 6.5 on the title bar needs no EGL
// and EGL is loaded only for OpenGL surfaces, so Qt's own choice costs nothing
// and asking the compositor would only cost a second connection at every start.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)

#include <QByteArray>
#include <QString>

#include <wayland-client.h>

#include <cstring>

namespace {
const char *const BufferIntegrationVariable = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
// No client buffer integration has this name, so Qt loads none.
const char *const NoIntegration = "none";
const char *const DecorationManager = "zxdg_decoration_manager_v1";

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

/* Whether Qt will pick its Wayland platform, as it decides from the environment:
   QT_QPA_PLATFORM's first choice, else a Wayland display or session before X. A
   -platform option is not seen here; it can only cost or miss the saving. */
bool willUseWayland()
{
    // A socket handed down in WAYLAND_SOCKET can be connected once only, and Qt needs it.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith("wayland");
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

/* Whether the compositor offers to draw windows' title bars and frames itself. */
bool compositorDecoratesWindows()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            if (std::strcmp(interface, DecorationManager) == 0)
                *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}
} // namespace

// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION is Qt's documented choice of that
// integration; naming one that does not exist leaves wl_shm alone. Qt 6.4 then
// draws no title bar of its own, and a window without one cannot be moved or
// closed where the compositor frames nothing itself, so the integration goes only
// where the compositor decorates windows (the xdg-decoration protocol: KDE,
// wlroots compositors); elsewhere (GNOME, weston) Qt keeps its default and with
// it the title bar.
void UseSharedMemoryOnWayland()
{
    if (qEnvironmentVariableIsSet(BufferIntegrationVariable) || !willUseWayland() || !compositorDecoratesWindows())
        return;
    qputenv(BufferIntegrationVariable, NoIntegration);
    previousHandler = qInstallMessageHandler(dropMissingIntegrationNotice);
}

#else

void UseSharedMemoryOnWayland() {}

#endif
