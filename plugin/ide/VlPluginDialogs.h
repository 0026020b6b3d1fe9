// The plug-in's windows: "Instrument Unit", "Options", "Select Options", the progress window and
// the About box. Built in code; controls carry their form names as object names.
#pragma once

#include "VlInstrument.h"
#include "VlRoutineTree.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace varlo::plugin {

class TInstrumentForm : public QDialog {
public:
    TInstrumentForm(TVlRoutineTree& tree, QWidget* parent = nullptr);
    void SetOnShowOptions(std::function<void(QWidget* owner)> handler) { FOnShowOptions = std::move(handler); }
    QTreeWidget* Tree() const { return FTree; }
    // The tree item of a node (for tests and the key handling).
    QTreeWidgetItem* ItemOf(const TVlNodeContainer& node) const;

private:
    void AddItems(QTreeWidgetItem* parent, TVlNodeContainer& node);
    void ItemChanged(QTreeWidgetItem* item);
    void Reflect();

    TVlRoutineTree& FRoutines;
    QTreeWidget* FTree = nullptr;
    std::function<void(QWidget*)> FOnShowOptions;
    bool FUpdating = false;
};

class TOptionsForm : public QDialog {
public:
    explicit TOptionsForm(QWidget* parent = nullptr);
    void Fill(const TVlPluginOptions& options);
    void Take(TVlPluginOptions& options) const;
    void UpdateProjectTypes();
    // Closes with OK only for a session name the calls can use; otherwise tells the user.
    void accept() override;

private:
    QCheckBox* FReplaceSessionNames;
    QCheckBox* FBlankLines;
    QCheckBox* FReplaceParams;
    QCheckBox* FAskForSessionName;
    QCheckBox* FInstrumentUses;
    QRadioButton* FTypes[4];
    QCheckBox* FIgnoreInline;
    QLineEdit* FSessionName;
    QComboBox* FLogLevel;
    QCheckBox* FUseTrackMethod;
};

class TSelectOptionsForm : public QDialog {
public:
    TSelectOptionsForm(const QStringList& existingNames, QWidget* parent = nullptr);
    void SetSessionName(const QString& name);
    QString SessionName() const;
    void SetLevelIndex(int32_t index);
    int32_t LevelIndex() const;
    // Closes with OK only for a name the calls can use; otherwise tells the user.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FSessionName;
    QListWidget* FExisting;
    QComboBox* FLogLevel;
};

// Why a session name (leading and trailing blanks aside) can't be used: it is blank, or it is
// no identifier ("Sess 2", a keyword); nothing for a name the calls can use.
std::optional<QString> SessionNameError(const QString& name);

class TProgressForm : public QDialog {
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    void SetTexts(const QString& top, const QString& bottom);
    void SetPosition(int32_t position, int32_t maximum);

private:
    QLabel* FTop;
    QLabel* FBottom;
    QProgressBar* FBar;
};

class TAboutForm : public QDialog {
public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

// The level pick list's captions, "None" .. "Fatal".
QStringList VlLevelCaptions();

} // namespace varlo::plugin
