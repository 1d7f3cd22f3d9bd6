#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "onboarding/demo_widget.h"

class QComboBox;

namespace skimbolt {

class CapsuleButton;
class FeatureHeader;
class PermissionProbes;
class RecognitionLocales;
class ShortcutListViewModel;
class ThemedLabel;

// The 8 s loop: Super tapped twice, the pill listens and hears "Downloads", the folder opens.
class VoiceDemo : public DemoWidget {
    Q_OBJECT
public:
    explicit VoiceDemo(Clock& clock, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintDemo(QPainter& painter, double p) override;
};

// Step 3: voice search explained, the speech and microphone row, and the recognition language,
// which is saved on every change (the stored value is saved again when the step appears).
class VoiceGoStep : public QWidget {
    Q_OBJECT
public:
    struct Services {
        PermissionProbes* probes = nullptr;
        RecognitionLocales* locales = nullptr;
        std::function<QString(const QString&)> displayName;
        Clock* clock = nullptr;
    };

    VoiceGoStep(ShortcutListViewModel* viewModel, Services services, QWidget* parent = nullptr);

    bool granted() const { return granted_; }
    const QString& lang() const { return lang_; }
    QComboBox* picker() const { return picker_; }
    CapsuleButton* allowButton() const { return allow_; }
    ThemedLabel* accessCaption() const { return accessCaption_; }

    void loadVoiceState();
    void requestVoiceAccess();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setLang(const QString& lang);
    void setGranted(bool granted);
    void fillPicker();

    ShortcutListViewModel* viewModel_;
    Services services_;
    bool granted_ = false;
    QString lang_;
    bool filling_ = false;
    QComboBox* picker_ = nullptr;
    CapsuleButton* allow_ = nullptr;
    ThemedLabel* on_ = nullptr;
    ThemedLabel* accessCaption_ = nullptr;
};

}  // namespace skimbolt
