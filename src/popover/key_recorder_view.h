#pragma once

#include <QPointer>
#include <QWidget>

#include "popover/recorder_look.h"

class QAbstractButton;

namespace skimbolt {

class KeyRecorderViewModel;
class ThemedLabel;
class WindowGrab;

// The field in which a shortcut's key combination is recorded: a click starts (or stops)
// listening, the clear button removes the combination, a red caption says why a press was
// refused. The recording itself is the view model's, which the embedding screen owns. While it
// listens the field takes the whole keyboard, so keys the window manager or another program
// has bound reach it too; a click anywhere else, the window losing the focus or the field
// going from the screen ends listening and gives the keyboard back.
class KeyRecorderView : public QWidget {
    Q_OBJECT
public:
    explicit KeyRecorderView(KeyRecorderViewModel* viewModel, QWidget* parent = nullptr);
    ~KeyRecorderView() override;

    RecorderLook look() const;
    QAbstractButton* field() const { return field_; }
    QAbstractButton* clearButton() const { return clear_; }
    ThemedLabel* caption() const { return caption_; }

    // The red of refusals.
    static QColor systemRed();
    // Whether the field holds the keyboard now.
    bool holdsKeyboard() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Takes the keyboard and watches for clicks elsewhere while listening; lets go otherwise.
    void followListening();

    QPointer<KeyRecorderViewModel> viewModel_;
    QAbstractButton* field_;
    QAbstractButton* clear_;
    ThemedLabel* caption_;
    WindowGrab* grab_;
    bool watching_ = false;
};

}  // namespace skimbolt
