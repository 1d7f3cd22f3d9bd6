#pragma once

#include <QWidget>

class QGridLayout;
class QVBoxLayout;

namespace skimbolt {

class FieldBox;
class SettingsButton;
class SettingsInlineView;

// Words and names the recogniser should know, as removable chips, and aliases that turn what
// it heard into what was meant. Both lists live in the view model's configuration.
class VocabularySection : public QWidget {
    Q_OBJECT
public:
    explicit VocabularySection(SettingsInlineView& screen, QWidget* parent = nullptr);

    FieldBox* termField() const { return term_; }
    SettingsButton* addTermButton() const { return addTerm_; }
    FieldBox* heardField() const { return heard_; }
    FieldBox* meansField() const { return means_; }
    SettingsButton* addAliasButton() const { return addAlias_; }
    // The chips' grid, absent while there are no words.
    QWidget* chips() const { return chips_; }
    QWidget* aliasRows() const { return aliasRows_; }
    // Columns for a width: as many 88-wide chips with 6 between as fit, at least one.
    static int columnsFor(int width);

    void addTerm();
    void addAlias();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildLists();
    void layOutChips();

    SettingsInlineView& screen_;
    FieldBox* term_;
    SettingsButton* addTerm_;
    FieldBox* heard_;
    FieldBox* means_;
    SettingsButton* addAlias_;
    QWidget* chips_;
    QGridLayout* chipGrid_;
    QWidget* aliasRows_;
    QVBoxLayout* aliasColumn_;
    int columns_ = 0;
};

}  // namespace skimbolt
