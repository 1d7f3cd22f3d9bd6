/*
 * Shows a one-line recorder field with a clear button and a wrapping red caption below, all driven
 * by a view model that holds the recording state. Clicks only change the view model; its signals
 * lead to refresh(), which shows or hides the button and caption and repaints the field. The field
 * keeps no copy of the state but asks look() at each paint. Keyboard grab and application event
 * filter are taken and dropped in followListening(), which runs on refresh, show and hide. The
 * filter can only end listening; it never swallows an event.
 */
#include "popover/key_recorder_view.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "core/debug_log.h"
#include "core/key_recorder_view_model.h"
#include "core/shortcut_list_view_model.h"
#include "platform/window_grab.h"
#include "ui/drawing.h"
#include "ui/glyph.h"
#include "ui/themed_label.h"

namespace skimbolt {
namespace {

constexpr qreal kPadX = 10, kPadY = 7, kRadius = 8, kFontSize = 13;

class RecorderField : public QAbstractButton {
public:
    // Takes a function instead of a look, so each paint reads the state of that moment and the
    // owner has only to call update().
    RecorderField(std::function<RecorderLook()> look, QWidget* parent)
        : QAbstractButton(parent), look_(std::move(look)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(uiFont(kFontSize));
        // One text line plus 7 above and 7 below, rounded up so that a fractional font height is
        // not clipped: 16.4 + 14 = 30.4 becomes 31.
        return QSize(200, int(std::ceil(metrics.height() + 2 * kPadY)));
    }
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme theme = themeFor(this);
        const RecorderLook look = look_();
        QPainter painter(this);
        const QRectF frame(rect());
        fillRounded(painter, frame, kRadius, theme.surface);
        strokeRoundedInside(painter, frame, kRadius, look.borderColor(theme), look.borderWidth);
        const QFont font = uiFont(kFontSize, look.weight);
        painter.setFont(font);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(look.inkColor(theme));
        // Only the sides are inset, since the text is centred vertically. A field 200 wide leaves
        // 180 for the text, and a longer one ends in an ellipsis.
        const QRectF text = frame.adjusted(kPadX, 0, -kPadX, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(look.text, Qt::ElideRight, text.width()));
    }

private:
    std::function<RecorderLook()> look_;
};

class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("xmark.circle.fill"));
        const int side = int(Glyph::sideFor(kFontSize));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Glyph::paint(painter, QRectF(rect()), QStringLiteral("xmark.circle.fill"),
                     themeFor(this).textSecondary);
    }
};

}  // namespace

KeyRecorderView::KeyRecorderView(KeyRecorderViewModel* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), grab_(WindowGrab::create(this)) {
    // Not Fixed: that would hold the view to a one-line caption's height, squeezing the field
    // and cutting a wrapped refusal off.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    field_ = new RecorderField([this] { return look(); }, this);
    clear_ = new ClearButton(this);
    row->addWidget(field_, 1);
    row->addWidget(clear_);
    column->addLayout(row);
    caption_ = new ThemedLabel(QString(), captionFont(), ThemedLabel::fixed(systemRed()), this);
    caption_->setWordWrap(true);
    column->addWidget(caption_);

    connect(field_, &QAbstractButton::clicked, this, [this] {
        if (!viewModel_) return;
        if (viewModel_->isRecording()) {
            viewModel_->stopRecording();
        } else {
            viewModel_->startRecording();
        }
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (!viewModel_) return;
        // The refusal goes together with the combination. Recording is not touched, so clearing
        // while listening leaves the field listening.
        viewModel_->setCurrentCombo(std::nullopt);
        viewModel_->setConflictMessage(std::nullopt);
    });
    if (viewModel_) {
        // One loop can connect the three signals because their member pointers have the same type.
        for (auto signal :
             {&KeyRecorderViewModel::currentComboChanged, &KeyRecorderViewModel::isRecordingChanged,
              &KeyRecorderViewModel::conflictMessageChanged}) {
            connect(viewModel_, signal, this, &KeyRecorderView::refresh);
        }
    }
    // The signals report only later changes, so the state the view model already has is taken over
    // here. The view is not visible yet, so this cannot take the keyboard.
    refresh();
}

KeyRecorderView::~KeyRecorderView() {
    if (watching_) QCoreApplication::instance()->removeEventFilter(this);
}

void KeyRecorderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Recording may have begun while the view was hidden, when followListening() would not take
    // the keyboard; now it can.
    followListening();
}

void KeyRecorderView::hideEvent(QHideEvent* event) {
    // A closed popover or another screen ends listening, so the hot keys come back and the
    // field does not listen on when the screen shows again.
    if (viewModel_) viewModel_->stopRecording();
    // Needed when the view model is gone and no signal can lead here. If refresh() has already let
    // go, this second run changes nothing.
    followListening();
    QWidget::hideEvent(event);
}

bool KeyRecorderView::holdsKeyboard() const {
    return grab_->isGrabbed();
}

void KeyRecorderView::followListening() {
    // A live view model, its recording state and a visible view are all required; when one is
    // lacking, everything is let go. Repeated calls are harmless to the state, as each step first
    // checks what is held. A failed grab is tried again at the next call while isGrabbed() says
    // no.
    const bool listening = viewModel_ && viewModel_->isRecording() && isVisible();
    if (!listening) {
        if (grab_->isGrabbed()) {
            grab_->release();
            debugLog(QStringLiteral("recorder: keyboard given back"));
        }
        if (watching_) QCoreApplication::instance()->removeEventFilter(this);
        watching_ = false;
        return;
    }
    // Without the keyboard (no X display, or another program holds it) the field still hears
    // every key its own window receives.
    if (!grab_->isGrabbed()) {
        QWidget* top = window();
        debugLog(grab_->grab(top ? top->windowHandle() : nullptr)
                     ? QStringLiteral("recorder: keyboard taken")
                     : QStringLiteral("recorder: keyboard not taken, listening to this window"));
    }
    // The filter goes on the application because presses on other widgets would not reach this
    // view. The flag pairs each install with one removal.
    if (!watching_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        watching_ = true;
    }
}

bool KeyRecorderView::eventFilter(QObject* watched, QEvent* event) {
    if (!viewModel_ || !viewModel_->isRecording()) return false;
    // isAncestorOf() does not count the widget itself, hence the comparison.
    const auto inside = [](QWidget* area, QWidget* w) {
        return w == area || area->isAncestorOf(w);
    };
    if (event->type() == QEvent::MouseButtonPress) {
        // The field's own click toggles, and the clear button clears while listening goes on.
        auto* target = qobject_cast<QWidget*>(watched);
        // A press can also pass through here for the native window object, which is no widget; the
        // cast gives null and it is ignored. If presses on the field counted as elsewhere, the
        // press would stop recording and the click that follows would start it again.
        if (target && !inside(field_, target) && !inside(clear_, target))
            viewModel_->stopRecording();
    } else if (event->type() == QEvent::WindowDeactivate && watched == window()) {
        viewModel_->stopRecording();
    }
    return false;
}

RecorderLook KeyRecorderView::look() const {
    if (!viewModel_) return recorderLook(false, std::nullopt, std::nullopt);
    return recorderLook(viewModel_->isRecording(), viewModel_->currentCombo(),
                        viewModel_->conflictMessage());
}

QColor KeyRecorderView::systemRed() {
    return QColor(255, 59, 48);
}

void KeyRecorderView::refresh() {
    followListening();
    const RecorderLook current = look();
    clear_->setVisible(current.showsClear);
    // A missing caption empties the label as well as hiding it, so no old refusal stays in it.
    caption_->setText(current.caption.value_or(QString()));
    caption_->setVisible(current.caption.has_value());
    field_->update();
}

}  // namespace skimbolt
