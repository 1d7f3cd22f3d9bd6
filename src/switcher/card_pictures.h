#pragma once

#include <QImage>

namespace skimbolt {

// A window's thumbnail cut for its card, once for each resting size of the card (selected and
// not), made where the capture runs so the main thread only copies it. Null where none was made.
struct CardPictures {
    QImage selected;
    QImage unselected;
};

}  // namespace skimbolt
