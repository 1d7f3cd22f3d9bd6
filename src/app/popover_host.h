#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace skimbolt {

// Where the popover goes: centred below the tray icon, or at the pointer when the tray does
// not say where its icon is; turned above the anchor when there is no room below, and kept on
// the screen.
QPoint popoverOrigin(const QRect& anchor, const QPoint& pointer, const QRect& screen,
                     const QSize& size);

// The popover: a frameless, always-on-top window of 360 × 420 that never closes by itself.
class PopoverHost : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kContentSize{360, 420};
    static constexpr int kCornerRadius = 14;

    explicit PopoverHost(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    bool isShown() const { return isVisible(); }
    // Shows the popover at the anchor (the tray icon's screen rectangle, or empty) and makes
    // it the active window.
    void showRelativeTo(const QRect& anchor);
    // Closes it; nothing when it is not shown.
    void performClose();
    // Takes the content's preferred height (never below 420 or beyond the screen) and stays
    // at its anchor.
    void fitContent();
    // Makes the window and its pixel storage and paints the content into it once, unseen, at
    // launch: the first opening then costs what every later one does. Done in steps, each a
    // while at twice the scale: true while one is left.
    bool prepare();

Q_SIGNALS:
    void didShow();
    void didClose();

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> content_;
    QRect anchor_;
    QPoint pointer_;
    // Make the window, first touch its pixel storage, then paint the content into it.
    enum class Step { make, storage, paint, done };
    Step prepared_ = Step::make;
};

}  // namespace skimbolt
