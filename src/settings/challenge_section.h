#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;
class QVBoxLayout;

namespace skimbolt {

class CapsuleButton;
class FieldBox;
class GradientButton;
class LeaderboardFlow;
class SettingsInlineView;
class SymbolButton;
class ThemedLabel;

// The leaderboard section: the join form (also for editing the name and flag) or, once joined,
// the standings with the rank, the top of the board and the ways to leave or look further.
class ChallengeSection : public QWidget {
    Q_OBJECT
public:
    ChallengeSection(SettingsInlineView& screen, std::shared_ptr<LeaderboardFlow> flow,
                     QWidget* parent = nullptr);

    // The form (null while the standings show).
    FieldBox* nameField() const { return nameField_; }
    QComboBox* countryPicker() const { return country_; }
    GradientButton* joinButton() const { return join_; }
    CapsuleButton* cancelButton() const { return cancel_; }
    ThemedLabel* intro() const { return intro_; }
    ThemedLabel* nameError() const { return error_; }
    ThemedLabel* privacyLine() const { return privacy_; }
    // The standings (null while the form shows).
    QWidget* standings() const { return standings_; }
    ThemedLabel* profileName() const { return profileName_; }
    ThemedLabel* profileFlag() const { return profileFlag_; }
    SymbolButton* editButton() const { return edit_; }
    ThemedLabel* climb() const { return climb_; }
    ThemedLabel* rank() const { return rank_; }
    // One widget per board row, each holding its position, flag, name and jumps labels.
    QList<QWidget*> boardRows() const;
    // Says that the board could not be reached (null while it could).
    ThemedLabel* boardUnreachable() const { return unreachable_; }
    CapsuleButton* webButton() const { return web_; }
    CapsuleButton* leaveButton() const { return leave_; }

private:
    void rebuild();
    void sync();
    void buildForm();
    void buildStandings();
    void clear();

    QPointer<SettingsInlineView> screen_;
    std::shared_ptr<LeaderboardFlow> flow_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    bool showingStandings_ = false;
    int builtRefresh_ = -1;

    FieldBox* nameField_ = nullptr;
    QComboBox* country_ = nullptr;
    GradientButton* join_ = nullptr;
    CapsuleButton* cancel_ = nullptr;
    ThemedLabel* intro_ = nullptr;
    ThemedLabel* error_ = nullptr;
    ThemedLabel* privacy_ = nullptr;

    QWidget* standings_ = nullptr;
    QWidget* board_ = nullptr;
    ThemedLabel* unreachable_ = nullptr;
    ThemedLabel* profileName_ = nullptr;
    ThemedLabel* profileFlag_ = nullptr;
    SymbolButton* edit_ = nullptr;
    ThemedLabel* climb_ = nullptr;
    ThemedLabel* rank_ = nullptr;
    CapsuleButton* web_ = nullptr;
    CapsuleButton* leave_ = nullptr;
};

}  // namespace skimbolt
