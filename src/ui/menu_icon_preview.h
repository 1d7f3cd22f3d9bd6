#pragma once

#include <QWidget>

namespace skimbolt {

// The preview of a menu-bar icon choice: the logo mark for "skimbolt" (exactly), else the
// symbol of that name in the theme's primary text colour.
class MenuIconPreview : public QWidget {
    Q_OBJECT
public:
    explicit MenuIconPreview(const QString& icon, QWidget* parent = nullptr);

    QString icon() const { return icon_; }
    bool showsMark() const { return icon_ == QLatin1String("skimbolt"); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
};

}  // namespace skimbolt
