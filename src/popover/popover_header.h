#pragma once

#include <QWidget>

#include "popover/popover_route.h"

namespace skimbolt {

class IconButton;

// The header every screen begins with: an optional back button, the title (the product name
// is drawn as the wordmark with its edition badge), trailing content and a bottom hairline.
class PopoverHeader : public QWidget {
    Q_OBJECT
public:
    // `trailing` may be null; the header takes ownership of it.
    PopoverHeader(const QString& title, bool showBack, const PopoverRoute& backTo,
                  PopoverRouteBinding route, QWidget* trailing = nullptr,
                  QWidget* parent = nullptr);

    QString title() const { return title_; }
    // The title exactly "Skimbolt" (case-sensitive, whole string) is shown as the wordmark.
    static bool usesWordmark(const QString& title);
    // Null when there is no back button.
    IconButton* backButton() const { return back_; }
    QWidget* titleView() const { return titleView_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    IconButton* back_ = nullptr;
    QWidget* titleView_ = nullptr;
};

// The product name in two runs ("Skim" in the primary text colour, "bolt" in the accent
// gradient) beside the "SUMMIT" edition badge.
class Wordmark : public QWidget {
    Q_OBJECT
public:
    explicit Wordmark(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace skimbolt
