// The find dialog: the title to find with its history (settings list "FindHistory"), the
// options, the origin and the direction of a title search (console::TFindRec). "Whole word
// only" and "Regular expression" exclude each other; Find is enabled only with a title;
// a pattern that does not compile is shown and keeps the dialog open. Main thread.
#pragma once

#include <QDialog>

#include "console/ConfigUnit.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace ui {

class TFindForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 58;
    static constexpr int kHistoryCount = 10;
    // The settings list of the searched titles, shared with the start page's quick search.
    static inline const QString kHistorySection = QStringLiteral("FindHistory");

    explicit TFindForm(console::TConfigFile& config, QWidget* owner = nullptr);

    // Presets every control; the two exclusive boxes open with at most one checked.
    void SetFindRec(const console::TFindRec& rec);
    console::TFindRec FindRec() const;
    QStringList History() const;

    QComboBox* TitleEdit() const { return FTitleEdit; }
    QCheckBox* CaseSensitiveCheckBox() const { return FCaseSensitive; }
    QCheckBox* WholeWordCheckBox() const { return FWholeWord; }
    QCheckBox* RegularExpressionCheckBox() const { return FRegularExpression; }
    QPushButton* FindButton() const { return FFindButton; }

    void accept() override;

private:
    void UpdateControls();

    console::TConfigFile& FConfig;
    QComboBox* FTitleEdit;
    QCheckBox* FCaseSensitive;
    QCheckBox* FWholeWord;
    QCheckBox* FRegularExpression;
    QRadioButton* FFromStart;
    QRadioButton* FFromSelected;
    QRadioButton* FFromEnd;
    QRadioButton* FBackward;
    QRadioButton* FForward;
    QPushButton* FFindButton;
};

} // namespace ui
