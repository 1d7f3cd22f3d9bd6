#pragma once

#include <QWidget>
#include <functional>

#include "ui/theme.h"

namespace skimbolt {

// A line (or wrapped paragraph) of plain text painted in a colour or gradient taken from the
// current theme. Text is never interpreted as markup.
class ThemedLabel : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<QBrush(const Theme& theme, const QRectF& textRect)>;

    ThemedLabel(const QString& text, const QFont& font, Paint paint, QWidget* parent = nullptr);

    // A theme colour by member, e.g. role(&Theme::textSecondary).
    static Paint role(QColor Theme::*member);
    static Paint fixed(const QColor& color);
    // The accent gradient across the text.
    static Paint gradient();

    QString text() const { return text_; }
    void setText(const QString& text);
    void setPaint(Paint paint);
    // Middle elision keeps both ends of a long name visible.
    void setElideMode(Qt::TextElideMode mode);
    // Elision shortens only the text between the first `prefix` and the last `suffix`
    // characters, so a sentence around a name stays whole.
    void setFixedEnds(int prefix, int suffix);
    void setWordWrap(bool wrap);
    // Where a wrapped paragraph's lines sit across the width (left unless set).
    void setLineAlignment(Qt::Alignment horizontal);
    // A wrapped paragraph's lines come out of even length (no lone word on the last line).
    void setBalancedLines(bool balanced);
    bool wordWrap() const { return wrap_; }
    // The text as shown at the current width (elided when it does not fit; a wrapped paragraph
    // cut after its first several hundred characters).
    QString shownText() const;
    QBrush currentBrush() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    Paint paint_;
    Qt::TextElideMode elide_ = Qt::ElideNone;
    bool wrap_ = false;
    Qt::Alignment lineAlignment_ = Qt::AlignLeft;
    bool balanced_ = false;
    int fixedPrefix_ = 0;
    int fixedSuffix_ = 0;
};

}  // namespace skimbolt
