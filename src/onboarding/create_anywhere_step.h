#pragma once

#include <QFont>
#include <QWidget>
#include <vector>

#include "onboarding/demo_widget.h"

namespace skimbolt {

// The 12 s loop: Ctrl tapped twice and F binds; tapped twice again and Delete frees the key.
class BindDemo : public DemoWidget {
    Q_OBJECT
public:
    struct Caption {
        QString text;
        QFont font;
    };

    explicit BindDemo(Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The box's four captions in the order they show.
    static std::vector<Caption> captions();
    // 180 wide, or wider when a caption needs it (Ctrl is a longer word than its key symbol).
    static qreal captionBoxWidth();

protected:
    void paintDemo(QPainter& painter, double t) override;

private:
    // Worked out once: the demonstration paints every animation frame.
    const std::vector<Caption> captions_;
    const qreal boxWidth_;
};

// The 8 s loop: a file glides onto the tray icon and lands in the panel. The icon's growth
// eases over 0.2 s from the moment it last took or let go of the file: the one remembered
// moment of any demonstration.
class DropDemo : public DemoWidget {
    Q_OBJECT
public:
    static constexpr QSizeF kFrame{230, 96};
    static constexpr double kEaseSeconds = 0.2;

    explicit DropDemo(Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // How far the icon has grown (0 rest, 1 enlarged) at `seconds`, after `hot` was seen.
    double iconGrowth(bool hot, double seconds);
    // Where the file is drawn in the frame: moved by its offset, then shrunk about its centre.
    static QRectF fileRect(QPointF offset, double scale);

protected:
    void paintDemo(QPainter& painter, double t) override;

private:
    bool lastHot_ = false;
    double changedAt_ = -1e18;  // long ago: the first frame shows the settled state
};

// The 7 s loop: Ctrl+Alt opens the panel under the tray icon and closes it again.
class PanelDemo : public DemoWidget {
    Q_OBJECT
public:
    explicit PanelDemo(Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintDemo(QPainter& painter, double t) override;
};

// Step 5: "Shortcuts in one second" with the three demonstrations.
class CreateAnywhereStep : public QWidget {
    Q_OBJECT
public:
    explicit CreateAnywhereStep(Clock& clock, QWidget* parent = nullptr);
};

}  // namespace skimbolt
