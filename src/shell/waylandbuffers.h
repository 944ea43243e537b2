#pragma once

/* Before the application object exists. With Qt older than 6.5, where the
   program will use the Wayland platform and the compositor frames windows
   itself, windows go to it in shared-memory buffers only, without loading EGL
   and a GPU driver. Qt 6.5 and later draw their title bar without EGL and load
   it only for OpenGL surfaces, so there this does nothing. A buffer integration
   the user has named in QT_WAYLAND_CLIENT_BUFFER_INTEGRATION stands. */
void UseSharedMemoryOnWayland();
