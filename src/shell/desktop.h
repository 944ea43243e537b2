#pragma once

/* Gives the application what the desktop shows of it: the embedded Japanese
   fallback font, registered before any text is laid out, the window icon and
   the name of its desktop entry. Safe to call more than once. */
void SetUpDesktop();
