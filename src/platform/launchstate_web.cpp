#include "platform/launchstate.h"

#include <QWidget>

namespace Platform {

// In a page the window fills the element the page gives it, without a frame:
// the page is the window.
void ShowAsLaunched(QWidget &window)
{
    window.showFullScreen();
}

} // namespace Platform
