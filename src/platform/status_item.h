#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

class QMenu;

namespace skimbolt {

// The program's icon in the desktop's tray, in place of a menu-bar status item.
class StatusItem : public QObject {
    Q_OBJECT
public:
    enum class Click { primary, secondary };

    using QObject::QObject;
    ~StatusItem() override = default;

    // False when no tray shows the icon: then it has no picture, no clicks and no menu.
    virtual bool hasButton() const = 0;
    // A null image removes the picture; a template is recoloured to suit the panel.
    virtual void setImage(const QImage& image, bool isTemplate) = 0;
    // An empty text removes the tool tip.
    virtual void setToolTip(const QString& text) = 0;
    // Where the icon is on screen; empty when the tray does not say.
    virtual QRect geometry() const = 0;
    // Opens `menu` at the icon (or the pointer) at once; the menu deletes itself when closed.
    virtual void popUpMenu(QMenu* menu) = 0;
    // A passing message at the icon (a balloon or a desktop notification).
    virtual void showMessage(const QString& title, const QString& body) = 0;

Q_SIGNALS:
    // A click on the icon, with the keyboard modifiers held (as Qt reports them).
    void clicked(StatusItem::Click click, Qt::KeyboardModifiers modifiers);
    // The icon is on screen in the tray for the first time. A tray that draws the icon itself
    // (a StatusNotifier host) may never say so.
    void shown();
};

}  // namespace skimbolt
