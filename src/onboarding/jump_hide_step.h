#pragma once

#include <QWidget>

#include "onboarding/demo_widget.h"
#include "onboarding/jump_hide_demo.h"

namespace skimbolt {

class FeatureHeader;

// The 7 s loop: the shortcut's caps press, its window appears with the jump caption; the hide
// cap lights, all caps press, the window shrinks away with the hide caption.
class JumpHideDemo : public DemoWidget {
    Q_OBJECT
public:
    JumpHideDemo(Clock& clock, ShortcutExample example, QString hideModifier,
                 QWidget* parent = nullptr);

    const ShortcutExample& example() const { return example_; }
    void setExample(ShortcutExample example);
    const QString& hideModifier() const { return hideModifier_; }
    void setHideModifier(QString hideModifier);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintDemo(QPainter& painter, double p) override;

private:
    ShortcutExample example_;
    QString hideModifier_;
};

// Step 2: "In. And out again." over the demonstration of the user's first shortcut.
class JumpHideStep : public QWidget {
    Q_OBJECT
public:
    JumpHideStep(Clock& clock, ShortcutExample example, QString hideModifier,
                 QWidget* parent = nullptr);

    FeatureHeader* header() const { return header_; }
    JumpHideDemo* demo() const { return demo_; }
    // The header's caption and the demonstration both name the hide modifier.
    void setHideModifier(const QString& hideModifier);

private:
    FeatureHeader* header_;
    JumpHideDemo* demo_;
};

}  // namespace skimbolt
