#pragma once

#include <QAbstractButton>
#include <functional>

namespace skimbolt {

// The list's announcement of a newer release; a click anywhere on it runs `onDownload`.
class UpdateBanner : public QAbstractButton {
    Q_OBJECT
public:
    UpdateBanner(const QString& version, std::function<void()> onDownload,
                 QWidget* parent = nullptr);

    QString version() const { return version_; }
    bool hover() const { return hover_; }
    // The background: the accent at 0.16, times 1.0 while hovered and 0.7 otherwise.
    QColor backgroundColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString version_;
    bool hover_ = false;
};

}  // namespace skimbolt
