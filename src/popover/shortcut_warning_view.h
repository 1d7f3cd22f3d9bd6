#pragma once

#include <QWidget>

namespace skimbolt {

class KeyRecorderViewModel;
class ThemedLabel;

// The common-shortcut warning under a key recorder: an orange triangle and the text, shown
// only while the recorded combination (or the hide key it brings) is an everyday command of
// most applications. Every place where a key is recorded shows the same one.
class ShortcutWarningView : public QWidget {
    Q_OBJECT
public:
    ShortcutWarningView(KeyRecorderViewModel* recorder, QWidget* parent = nullptr);

    ThemedLabel* label() const { return text_; }
    // Reads the recorder again (its combination or the list's settings changed).
    void refresh();

private:
    KeyRecorderViewModel* recorder_;
    ThemedLabel* text_;
};

}  // namespace skimbolt
