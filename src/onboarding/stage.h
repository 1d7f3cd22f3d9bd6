#pragma once

#include <QWidget>
#include <optional>

namespace skimbolt {

class ThemedLabel;

// The frame a step plays its demonstration in: an optional 12 pt caption over the content,
// centred, on a rounded surface (radius 14, `surface` at 0.6) with a 1 pt `border` line inside.
class Stage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 14;

    // Takes `content` over.
    Stage(std::optional<QString> caption, QWidget* content, QWidget* parent = nullptr);

    ThemedLabel* caption() const { return caption_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedLabel* caption_ = nullptr;
    QWidget* content_;
};

}  // namespace skimbolt
