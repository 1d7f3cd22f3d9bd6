#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/recognition_locales.h"

class QLabel;

namespace skimbolt {

class CapsuleButton;
class FieldBox;
class GlyphView;
class ThemedLabel;

// The secondary button of the settings: its title in 12 medium on a surface rectangle
// (radius 9) stroked with `border`, taking the full width offered, so two in a row share it.
class SettingsButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsButton(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// An on/off switch tinted with the accent while on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(34, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A settings toggle: its title (13, `textPrimary`) with the switch at the trailing edge.
// `toggled` fires only for a click; setOn() fills it without a signal.
class SettingsToggle : public QWidget {
    Q_OBJECT
public:
    explicit SettingsToggle(const QString& title, QWidget* parent = nullptr);
    QString title() const;
    bool isOn() const;
    void setOn(bool on);
    ToggleSwitch* toggle() const { return switch_; }
    ThemedLabel* titleLabel() const { return label_; }

Q_SIGNALS:
    void toggled(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ThemedLabel* label_;
    ToggleSwitch* switch_;
};

// The settings' single-line text field: no frame, padding 9 and 7, on a bordered surface.
FieldBox* settingsTextField(const QString& placeholder, QWidget* parent = nullptr);

// A caption that wraps onto as many lines as it needs, in `textSecondary`.
ThemedLabel* settingsCaption(const QString& text, QWidget* parent = nullptr);

// A permission's state: a green check or an orange exclamation mark, the title over the
// caption, and "Enable" only while not granted; on a bordered surface, padded 9.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(const QString& title, const QString& caption, std::function<void()> action,
                  QWidget* parent = nullptr);
    void setGranted(bool granted);
    bool granted() const { return granted_; }
    // Shown under the caption while not granted (what to do on this desktop).
    void setHelp(const QString& help);
    CapsuleButton* enableButton() const { return enable_; }
    GlyphView* symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool granted_ = false;
    GlyphView* symbol_ = nullptr;
    ThemedLabel* help_ = nullptr;
    CapsuleButton* enable_ = nullptr;
    QString symbolName_;
};

// The identifiers of a set of locales, in the set's order.
QStringList localeIdentifiers(const std::vector<RecognitionLocale>& locales);

// (value, display name) pairs.
using DisplayPairs = std::vector<std::pair<QString, QString>>;
// Stable, ascending by display name compared code point by code point after canonical
// composition: case-sensitive and not locale-aware.
void sortByDisplayName(DisplayPairs& pairs);

}  // namespace skimbolt
