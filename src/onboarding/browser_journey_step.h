#pragma once

#include <QWidget>

#include "onboarding/demo_widget.h"

namespace skimbolt {

class FeatureHeader;
struct BrowserJourneyFrame;

// The 15 s loop: Ctrl held and B tapped twice over four scenes (the windows, one window's tabs,
// tab search, voice) and the hints between them, every layer painted on every frame so the
// size never changes.
class BrowserJourneyDemo : public DemoWidget {
    Q_OBJECT
public:
    static constexpr qreal kOverlayHeight = 132;
    static constexpr qreal kCardWidth = 240;

    explicit BrowserJourneyDemo(Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QColor cardFill(bool isDark);

protected:
    void paintDemo(QPainter& painter, double p) override;
};

// Step 4: "The right window. The exact tab." over the demonstration.
class BrowserJourneyStep : public QWidget {
    Q_OBJECT
public:
    explicit BrowserJourneyStep(Clock& clock, QWidget* parent = nullptr);
    BrowserJourneyDemo* demo() const { return demo_; }

private:
    BrowserJourneyDemo* demo_;
};

}  // namespace skimbolt
