#pragma once

class QPainter;

namespace PlantedFault {

/* Called at the end of each paint of the board, with its painter: makes the
   fault FRETLARK_PLANTED_FAULT names, or none when it names none.
     leak    every paint the window's update request delivers drops the buffer the
             one before it kept; each other paint asks the window for such a paint
     race    this thread writes a buffer while another thread reads it, and one
             while another thread has Qt copy it
     uninit  eight pixels of the window's backing store, in its top left corner, are left unset */
void whilePainting(QPainter &painter);

} // namespace PlantedFault
