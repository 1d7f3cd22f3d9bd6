/*
 * Shows either the form for joining and editing or the standings, in a body widget that is thrown
 * away and built again when the view changes. The LeaderboardFlow holds the data: widgets call its
 * methods, and its changed signal leads either to rebuild() or, for a form that can stay, to
 * sync(). rebuild() clears the old body, builds one of the two views and ends with sync(), which
 * fills the form. Pointers to widgets of the view not on screen are null, so code that uses them
 * must check first.
 */
#include "settings/challenge_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "settings/leaderboard_flow.h"
#include "settings/settings_controls.h"
#include "settings/settings_inline_view.h"
#include "ui/capsule_button.h"
#include "ui/drawing.h"
#include "ui/field_box.h"
#include "ui/gradient_button.h"
#include "ui/symbol_button.h"
#include "ui/system_colors.h"
#include "ui/themed_label.h"
#include "ui/themed_picker.h"

namespace skimbolt {

namespace {

// A board row's ground: `surface`, stronger for the first three places.
class BoardRow : public QWidget {
public:
    BoardRow(qreal opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fades only what this painter draws. The labels in the row are child widgets that paint
        // themselves, so they keep their full strength.
        painter.setOpacity(opacity_);
        fillRounded(painter, QRectF(rect()), 7, themeFor(this).surface);
    }

private:
    qreal opacity_;
};

}  // namespace

ChallengeSection::ChallengeSection(SettingsInlineView& screen,
                                   std::shared_ptr<LeaderboardFlow> flow, QWidget* parent)
    : QWidget(parent), screen_(&screen), flow_(std::move(flow)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Runs before the connection below, because the handler compares the flow with the values that
    // rebuild() records.
    rebuild();
    // Standings are rebuilt on every change, since sync() leaves them alone. A change during
    // typing, with the same refresh value and the form still showing, goes to sync() and keeps the
    // cursor in its field.
    connect(flow_.get(), &LeaderboardFlow::changed, this, [this] {
        // A new identity, or a switch between form and standings, builds the body afresh; the
        // form otherwise keeps its widgets (and the focus of its name field).
        if (flow_->refresh() != builtRefresh_ || flow_->showsStandings() != showingStandings_ ||
            showingStandings_)
            rebuild();
        else
            sync();
    });
}

QList<QWidget*> ChallengeSection::boardRows() const {
    if (!board_) return {};
    // Rows are found by the object name that buildStandings() gives them, so the two strings must
    // stay equal. Labels deeper inside the rows are not searched.
    return board_->findChildren<QWidget*>(QStringLiteral("boardRow"), Qt::FindDirectChildrenOnly);
}

void ChallengeSection::clear() {
    // A rebuild can begin inside a click on a button of this very body, such as Leave. Deleting at
    // once would destroy the button while its signal is still running, so deletion waits for the
    // event loop and hide() takes the body off the screen meanwhile.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // All of these point into the discarded body. Each new widget member needs its reset here, or
    // it would dangle after the next rebuild.
    body_ = nullptr;
    nameField_ = nullptr;
    country_ = nullptr;
    join_ = nullptr;
    cancel_ = nullptr;
    intro_ = nullptr;
    error_ = nullptr;
    privacy_ = nullptr;
    standings_ = nullptr;
    board_ = nullptr;
    unreachable_ = nullptr;
    profileName_ = nullptr;
    profileFlag_ = nullptr;
    edit_ = nullptr;
    climb_ = nullptr;
    rank_ = nullptr;
    web_ = nullptr;
    leave_ = nullptr;
}

void ChallengeSection::rebuild() {
    clear();
    // Remembers what this body was built for; the changed handler compares both values to decide
    // whether the body still fits.
    builtRefresh_ = flow_->refresh();
    showingStandings_ = flow_->showsStandings();
    body_ = new QWidget(this);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    // The old body may still be in this layout until it is deleted, but a hidden widget takes up
    // no room.
    column_->addWidget(body_);
    if (showingStandings_)
        buildStandings();
    else
        buildForm();
    // Comes before show(), so that the form appears with its texts and visibility already set.
    sync();
    // A child created under a parent that is already visible starts out hidden.
    body_->show();
    updateGeometry();
}

void ChallengeSection::buildForm() {
    // rebuild() gives the body a QVBoxLayout just before calling this, which is what makes the
    // cast valid.
    auto* stack = static_cast<QVBoxLayout*>(body_->layout());
    intro_ = settingsCaption(
        QStringLiteral(
            "Put your jumps on the world leaderboard - anonymous, just a name and a flag."),
        body_);
    stack->addWidget(intro_);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameField_ = settingsTextField(QStringLiteral("Challenger name"), body_);
    nameField_->edit()->setFont(uiFont(12));
    nameField_->edit()->setText(flow_->name());
    // textEdited fires for the user's typing only, so the setText() calls here and in sync() are
    // not sent back to the flow as edits.
    connect(nameField_->edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { flow_->setName(text); });
    nameRow->addWidget(nameField_, 1);
    country_ = new ThemedPicker(body_);
    country_->setFont(uiFont(12));
    country_->setFixedWidth(130);
    // The style's pop-up is shorter than our fields; beside the name it takes the field's height.
    country_->setFixedHeight(nameField_->sizeHint().height());
    {
        // Adding the first item moves the index from -1 to 0, which would otherwise be signalled
        // as if someone had chosen that country.
        const QSignalBlocker quiet(country_);
        for (const auto& [code, label] : countryOptions()) country_->addItem(label, code);
    }
    // The code travels in the item's data and the label is only for display. An index of -1 means
    // no selection and is not passed on.
    connect(country_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) flow_->setCountry(country_->itemData(index).toString());
    });
    nameRow->addWidget(country_);
    stack->addLayout(nameRow);

    // Created empty; sync() sets the text and shows the label only while there is a name error.
    error_ = new ThemedLabel(QString(), uiFont(10.5),
                             ThemedLabel::fixed(QColor::fromRgbF(0.98f, 0.35f, 0.45f)), body_);
    error_->setWordWrap(true);
    stack->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    join_ = new GradientButton(
        QStringLiteral("Join the challenge"), std::nullopt, [this] { flow_->join(); }, body_);
    join_->setLook(uiFont(12, QFont::Bold), 14, 7, 12);
    actions->addWidget(join_);
    cancel_ = new CapsuleButton(QStringLiteral("Cancel"), uiFont(11),
                                ThemedLabel::role(&Theme::textSecondary), nullptr,
                                QMarginsF(0, 0, 0, 0), body_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { flow_->cancelEdit(); });
    actions->addWidget(cancel_);
    privacy_ = new ThemedLabel(QStringLiteral("Sends only: name, flag, jumps, minutes, streak."),
                               uiFont(9.5), ThemedLabel::role(&Theme::textSecondary), body_);
    privacy_->setWordWrap(true);
    actions->addWidget(privacy_, 1);
    actions->addStretch(0);
    stack->addLayout(actions);
}

// Copies the flow's values into labels once. Nothing updates them later, so fresh data reaches the
// screen only through another rebuild.
void ChallengeSection::buildStandings() {
    auto* stack = static_cast<QVBoxLayout*>(body_->layout());
    const ChallengeService::State& state = flow_->service().state;
    standings_ = body_;

    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    // Names and countries are shown as given: ThemedLabel never reads markup.
    profileFlag_ = new ThemedLabel(flagEmoji(state.country), uiFont(14),
                                   ThemedLabel::role(&Theme::textPrimary), body_);
    header->addWidget(profileFlag_);
    profileName_ = new ThemedLabel(state.name, uiFont(13, QFont::Bold),
                                   ThemedLabel::role(&Theme::textPrimary), body_);
    profileName_->setElideMode(Qt::ElideRight);
    header->addWidget(profileName_, 0);
    edit_ = new SymbolButton(
        QStringLiteral("pencil"), 10, ThemedLabel::role(&Theme::textSecondary),
        [this] { flow_->beginEdit(); }, body_);
    edit_->setToolTip(QStringLiteral("Edit your challenger name or flag"));
    header->addWidget(edit_);
    header->addStretch(1);
    // A rank of 0 or below counts as no rank, and neither the climb nor the position is shown.
    if (state.lastRank > 0) {
        // The climb appears only when weeklyClimb() returns a value: 3 gives "↑3" with the tooltip
        // "Up 3 places this week".
        if (const std::optional<qint64> up = weeklyClimb(state.weekAnchorRank, state.lastRank)) {
            climb_ =
                new ThemedLabel(QStringLiteral("↑") + QString::number(*up), uiFont(11, QFont::Bold),
                                ThemedLabel::fixed(systemGreen()), body_);
            climb_->setToolTip(QStringLiteral("Up ") + QString::number(*up) +
                               QStringLiteral(" places this week"));
            header->addWidget(climb_);
        }
        rank_ =
            new ThemedLabel("#" + QString::number(state.lastRank) + QStringLiteral(" worldwide"),
                            uiFont(12, QFont::Black), ThemedLabel::gradient(), body_);
        header->addWidget(rank_);
    }
    stack->addLayout(header);

    const std::vector<ChallengeService::Row>& top = flow_->top();
    // With no rows there is no board at all: board_ stays null and boardRows() returns an empty
    // list.
    if (!top.empty()) {
        board_ = new QWidget(body_);
        auto* rows = new QVBoxLayout(board_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        const QLocale locale;
        for (int i = 0; i < int(top.size()); ++i) {
            const ChallengeService::Row& entry = top[size_t(i)];
            // i counts from 0, so places 1 to 3 get 0.8 and the fourth, at i = 3, is the first
            // with 0.4.
            auto* row = new BoardRow(i < 3 ? 0.8 : 0.4, board_);
            row->setObjectName(QStringLiteral("boardRow"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(9, 4, 9, 4);
            line->setSpacing(8);
            auto* place = new ThemedLabel(boardPosition(i), uiFont(11, QFont::Bold),
                                          ThemedLabel::role(&Theme::textSecondary), row);
            // Every row has a layout of its own, so a fixed width is what lines up the flags
            // beneath each other.
            place->setFixedWidth(22);
            line->addWidget(place);
            line->addWidget(new ThemedLabel(entry.flag, uiFont(11),
                                            ThemedLabel::role(&Theme::textPrimary), row));
            // The user's own row is recognised by its name, and only the weight of the name
            // changes.
            const bool own = entry.name == state.name;
            auto* name = new ThemedLabel(entry.name, uiFont(12, own ? QFont::Black : QFont::Medium),
                                         ThemedLabel::role(&Theme::textPrimary), row);
            name->setElideMode(Qt::ElideRight);
            // Ignored lets the label become narrower than its text and elide, so a long name does
            // not widen the board. The stretch of 1 then gives it the free space, which pushes the
            // jumps to the right edge.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(name, 1);
            line->addWidget(new ThemedLabel(locale.toString(entry.jumps), uiFont(12, QFont::Bold),
                                            ThemedLabel::role(&Theme::textSecondary), row));
            rows->addWidget(row);
        }
        stack->addWidget(board_);
    }
    // An empty list from a board that did not answer is no empty board: the user learns why
    // the standings are missing and that they will come.
    if (flow_->boardUnreachable()) {
        unreachable_ = settingsCaption(
            QStringLiteral("Couldn't reach the leaderboard just now - trying again shortly."),
            body_);
        stack->addWidget(unreachable_);
    }

    auto* actions = new QHBoxLayout;
    web_ =
        new CapsuleButton(QStringLiteral("Open web leaderboard"), uiFont(11, QFont::DemiBold),
                          ThemedLabel::role(&Theme::accent), nullptr, QMarginsF(0, 0, 0, 0), body_);
    // The lambda holds a pointer that turns null when the screen is destroyed, in which case the
    // click does nothing.
    QPointer<SettingsInlineView> screen = screen_;
    connect(web_, &QAbstractButton::clicked, this, [screen] {
        if (screen) screen->openWebLeaderboard();
    });
    actions->addWidget(web_);
    actions->addStretch(1);
    leave_ = new CapsuleButton(QStringLiteral("Leave"), uiFont(11),
                               ThemedLabel::role(&Theme::textSecondary), nullptr,
                               QMarginsF(0, 0, 0, 0), body_);
    connect(leave_, &QAbstractButton::clicked, this, [this] { flow_->leave(); });
    actions->addWidget(leave_);
    stack->addLayout(actions);
}

// Brings the form in line with the flow without replacing widgets. It returns early for standings,
// whose body has none of the widgets used below.
void ChallengeSection::sync() {
    if (showingStandings_ || !join_) return;
    const bool editing = flow_->editing();
    intro_->setVisible(!editing);
    // Written only when different, because setText() moves the cursor to the end: someone
    // correcting a letter in the middle of the name would lose their place.
    if (nameField_->edit()->text() != flow_->name()) nameField_->edit()->setText(flow_->name());
    {
        // Blocked so that a selection made by code does not call setCountry() and come round again
        // as a change. A code missing from the list gives -1, which leaves the picker without a
        // selection.
        const QSignalBlocker quiet(country_);
        country_->setCurrentIndex(country_->findData(flow_->country()));
    }
    error_->setText(flow_->nameError().value_or(QString()));
    error_->setVisible(flow_->nameError().has_value());
    join_->setText(flow_->joinLabel());
    join_->setEnabled(flow_->canJoin());
    join_->setDimming(flow_->joinOpacity());
    // The new label can be wider or narrower, so the layout has to ask for the button's size
    // again.
    join_->updateGeometry();
    // Cancel makes sense only while an existing entry is edited; the introduction and the privacy
    // line show only when it does not.
    cancel_->setVisible(editing);
    privacy_->setVisible(!editing);
}

}  // namespace skimbolt
