#pragma once

#include <QPointer>
#include <QWidget>

#include "popover/recorder_look.h"

class QAbstractButton;

namespace skimbolt {

class KeyRecorderViewModel;
class ThemedLabel;

// The field in which a shortcut's key combination is recorded: a click starts (or stops)
// listening, the clear button removes the combination, a red caption says why a press was
// refused. The recording itself is the view model's, which the embedding screen owns.
class KeyRecorderView : public QWidget {
    Q_OBJECT
public:
    explicit KeyRecorderView(KeyRecorderViewModel* viewModel, QWidget* parent = nullptr);

    RecorderLook look() const;
    QAbstractButton* field() const { return field_; }
    QAbstractButton* clearButton() const { return clear_; }
    ThemedLabel* caption() const { return caption_; }

    // The red of refusals.
    static QColor systemRed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    QPointer<KeyRecorderViewModel> viewModel_;
    QAbstractButton* field_;
    QAbstractButton* clear_;
    ThemedLabel* caption_;
};

}  // namespace skimbolt
