#pragma once

#include <functional>

class QObject;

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

// Runs `work` on the main thread once the X server has answered a question quickly: work that
// may wait for the server through Qt (a window's first mapping, the making of its pixel
// storage) and may as well come later then waits for a server known to be answering, not a
// busy one. Asked again for as long as the server is slow; dropped with `context`. At once off
// X. Main thread.
void whenServerAnswers(QObject* context, std::function<void()> work);

}  // namespace skimbolt
