#pragma once

namespace skimbolt {

// Qt hands a window's pixels to the X server through shared memory, and before it paints over
// them again it waits on the main thread until the server has read them: a round trip per
// paint, as long as the server is busy. From this call on, a repaint of one of our windows asked
// for before the server has answered a question sent after the last pixels waits for that
// answer on later turns of the event loop, without blocking. A window kept mapped out of sight
// between uses (the switcher's bar) is settled (Qt's wait done) as soon as an answer comes
// quickly, while the server is known to answer, so its paint on the way back has nothing to
// wait for. Main thread, once the application object exists; later calls do nothing.
void paceWindowPaints();

}  // namespace skimbolt
