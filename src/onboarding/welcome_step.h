#pragma once

#include <QWidget>

namespace skimbolt {

class ThemedLabel;

// Step 0: the program's icon with a pink glow, "Everything. One jump.", one sentence on what
// it does and a pill saying how long the setup takes. No controls of its own.
class WelcomeStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogoSide = 96;

    explicit WelcomeStep(QWidget* parent = nullptr);

    QWidget* logo() const { return logo_; }
    QList<ThemedLabel*> headline() const { return headline_; }
    QList<ThemedLabel*> subtitle() const { return subtitle_; }
    QWidget* pill() const { return pill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* logo_;
    QList<ThemedLabel*> headline_;
    QList<ThemedLabel*> subtitle_;
    QWidget* pill_;
};

}  // namespace skimbolt
