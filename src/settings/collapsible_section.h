#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QPropertyAnimation;
class QVBoxLayout;

namespace skimbolt {

class GlyphView;
class ThemedLabel;

// One section of the settings screen: its title upper-cased (10 bold, spacing 0.6), a chevron
// when it can be opened and closed, and its body. The body is made by `content` each time the
// section opens and deleted when it closes, so a closed section holds nothing of it.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<QWidget*()>;

    CollapsibleSection(const QString& title, bool collapsible, bool expanded, Content content,
                       QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    bool collapsible() const { return collapsible_; }
    bool isExpanded() const { return expanded_; }
    // The body while open; null while closed (or when the section has none).
    QWidget* content() const { return content_; }
    QWidget* header() const { return header_; }
    ThemedLabel* titleLabel() const { return titleLabel_; }
    QString chevron() const;

    // What a click on the header does: opens or closes a collapsible section.
    void toggle();
    // Ends a running animation at once.
    void finishAnimation();
    // On by default; off, opening and closing are immediate, and so are the parts shown and
    // hidden within (animateVisibility).
    void setAnimated(bool animated) { animated_ = animated; }
    // Shows or hides a part of a section by growing or shrinking its height (ease in and out),
    // or at once in a section that is not animated. Asking for the state it is going to does
    // nothing.
    static void animateVisibility(QWidget* widget, bool visible, int durationMs);

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void updateChevron();

    QString title_;
    bool collapsible_;
    bool expanded_;
    Content factory_;
    QVBoxLayout* column_;
    QWidget* header_;
    ThemedLabel* titleLabel_;
    GlyphView* chevron_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QPropertyAnimation> animation_;
    bool animated_ = true;
};

}  // namespace skimbolt
