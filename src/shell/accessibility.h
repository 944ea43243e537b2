#pragma once

/* Shows the window to assistive technology as a frame named by its title and
   the board as a graphic, whose name and description the window sets. Safe to
   call more than once. */
void SetUpAccessibility();
