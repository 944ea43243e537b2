#pragma once

/* Before the application object exists: where the compositor frames windows
   itself, windows go to it in shared-memory buffers only, without loading EGL
   and a GPU driver. A buffer integration the user has named in
   QT_WAYLAND_CLIENT_BUFFER_INTEGRATION stands. */
void UseSharedMemoryOnWayland();
