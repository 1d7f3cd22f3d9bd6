#pragma once

namespace skimbolt {

// Qt hands a window's pixels to the X server through shared memory, and before it paints over
// them again it waits on the main thread until the server has read them: a round trip per
// paint, as long as the server is busy. From this call on, our windows' repaints and that wait
// come only once the server has answered a question sent after the last pixels, without
// blocking: a repaint asked for sooner waits for the answer on later turns of the event loop,
// and a window that painted is settled (the wait done) as soon as the answer is in, while the
// server is known to answer, so the next paint has nothing to wait for. Main thread, once the
// application object exists; later calls do nothing.
void paceWindowPaints();

}  // namespace skimbolt
