#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/clock.h"

namespace skimbolt {

// A fountain of 44 small pieces rising from the bottom centre, tumbling and fading out within
// about 3.3 s. Every frame is a function of the time since `start` alone. Takes no clicks.
class RisingConfetti : public QWidget {
    Q_OBJECT
public:
    static constexpr int kParticleCount = 44;
    // The last group starts at 0.224 s and has faded out at an age of 3.1 s.
    static constexpr double kDuration = 3.324;

    struct Particle {
        double x = 0;
        double y = 0;
        double rotation = 0;  // degrees, clockwise
        double opacity = 0;
        int colorIndex = 0;
    };

    // Empty `colors` gives the accent colours pink, orange and gold.
    RisingConfetti(QDateTime start, QList<QColor> colors, Clock& clock = Clock::system(),
                   QWidget* parent = nullptr);
    ~RisingConfetti() override;

    // Particle i at t seconds in a w × h area; nothing while it has not started, once it has
    // fallen out of the area or faded out, or when there are no colours to draw it with.
    static std::optional<Particle> particle(int i, double t, double w, double h, int colorCount);

    double elapsed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDateTime start_;
    QList<QColor> colors_;
    Clock& clock_;
    std::unique_ptr<Timer> frames_;
};

}  // namespace skimbolt
