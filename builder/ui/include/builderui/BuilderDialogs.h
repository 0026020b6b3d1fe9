// The builder's dialogs: Enter Size and Enter Interval, Select Protocol, Connection
// Options, Add/Edit Session and About. Each shows a builder_core model and asks it;
// Accept() is what OK does (a test calls it instead of clicking), so no test waits on a
// modal dialog. Errors appear in the error box of inhouse::Dialogs().
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "builder/DialogModels.h"
#include "builderui/BuilderControls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace inhouse {
class TCheckGroupBox;
}

namespace builderui {

// Enter Size (kilobytes) and Enter Interval (seconds): a number with a unit.
class TEnterValueForm : public TBuilderDialog {
    Q_OBJECT
public:
    TEnterValueForm(builder::TVlUnitValueModel model, const QString& caption, QWidget* parent);

    int32_t Value() const { return FValue; }
    void SetValue(int32_t value);
    QComboBox* UnitBox() const { return FUnitBox; }
    TNumberEdit* ValueEdit() const { return FValueEdit; }
    void Accept();

private:
    void UnitChanged(int index);

    builder::TVlUnitValueModel FModel;
    int32_t FValue = 0;
    QComboBox* FUnitBox;
    TNumberEdit* FValueEdit;
};

class TEnterSizeForm : public TEnterValueForm {
    Q_OBJECT
public:
    explicit TEnterSizeForm(QWidget* parent);
};

class TEnterIntervalForm : public TEnterValueForm {
    Q_OBJECT
public:
    explicit TEnterIntervalForm(QWidget* parent);
};

// Select Protocol.
class TAddProtocolForm : public TBuilderDialog {
    Q_OBJECT
public:
    explicit TAddProtocolForm(QWidget* parent);

    builder::TVlProtocolType ProtocolType() const;
    void SetProtocolType(builder::TVlProtocolType type);
    QComboBox* ProtocolBox() const { return FProtocolBox; }
    QString Description() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* FProtocolBox;
    QLabel* FDescription;
};

// Connection Options: one page per option group, the pages of one protocol shown.
class TEditProtocolForm : public TBuilderDialog {
    Q_OBJECT
public:
    TEditProtocolForm(builder::TVlProtocolType type, QWidget* parent);

    void SetValues(const builder::TVlConnectionFormValues& values);
    builder::TVlConnectionFormValues Values() const;
    builder::TVlProtocolType ProtocolType() const { return FType; }

    QTabWidget* Pages() const { return FPages; }
    // The page index of a page of the model, or -1 when it is not shown.
    int PageIndex(builder::TVlOptionsPage page) const;
    // What OK does: refuses a bad file name with the error box, else accepts.
    bool Accept();
    // Appends a pattern variable to the pattern.
    void AddPatternVariable(const QString& variable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateFilePage();
    QWidget* CreateRotatePage();
    QWidget* CreateEncryptionPage();
    QWidget* CreateTcpPage();
    QWidget* CreateMemoryPage();
    QWidget* CreatePatternPage();
    QWidget* CreatePipePage();
    QWidget* CreateGeneralPage();
    QWidget* CreateBacklogPage();
    QWidget* CreateAsyncPage();
    QWidget* Page(builder::TVlOptionsPage page, QWidget* content);
    void UpdatePages();
    // "..." beside a field: Enter Size or Enter Interval with the field's number.
    void PickValue(TNumberEdit* field, bool interval);
    void BrowseFile();
    void BrowseComputer();

    builder::TVlProtocolType FType;
    QTabWidget* FPages;
    std::array<QWidget*, builder::kOptionsPageCount> FPageWidgets{};
    QLineEdit* FFileName = nullptr;
    TNumberEdit* FBuffer = nullptr;
    QCheckBox* FAppend = nullptr;
    TNumberEdit* FMaxSize = nullptr;
    TNumberEdit* FMaxParts = nullptr;
    QComboBox* FRotate = nullptr;
    inhouse::TCheckGroupBox* FEncrypt = nullptr;
    QLineEdit* FKey = nullptr;
    QLineEdit* FHostName = nullptr;
    TNumberEdit* FPort = nullptr;
    TNumberEdit* FTimeout = nullptr;
    TNumberEdit* FMemoryMaxSize = nullptr;
    QCheckBox* FAsText = nullptr;
    QLineEdit* FPattern = nullptr;
    QCheckBox* FIndent = nullptr;
    QLineEdit* FPipeName = nullptr;
    QComboBox* FLevel = nullptr;
    QLineEdit* FCaption = nullptr;
    inhouse::TCheckGroupBox* FReconnect = nullptr;
    TNumberEdit* FReconnectInterval = nullptr;
    inhouse::TCheckGroupBox* FBacklog = nullptr;
    TNumberEdit* FBacklogQueue = nullptr;
    QComboBox* FBacklogFlushOn = nullptr;
    QCheckBox* FBacklogKeepOpen = nullptr;
    inhouse::TCheckGroupBox* FAsync = nullptr;
    TNumberEdit* FAsyncQueue = nullptr;
    QCheckBox* FAsyncThrottle = nullptr;
    QCheckBox* FAsyncClearOnDisconnect = nullptr;
};

// Add Session / Edit Session.
class TAddSessionForm : public TBuilderDialog {
    Q_OBJECT
public:
    using TAddSessionFormValidate = std::function<bool(const QString&)>;

    TAddSessionForm(bool edit, QWidget* parent);

    void SetValues(const builder::TVlSessionFormValues& values);
    builder::TVlSessionFormValues Values() const;
    void SetOnValidate(TAddSessionFormValidate handler) { FOnValidate = std::move(handler); }
    // What showing does: remembers the opening name and focuses the name.
    void Prepare();
    // What OK does: the first failed check shows its page and message, else accepts.
    bool Accept();

    QTabWidget* Pages() const { return FPages; }

private:
    QTabWidget* FPages;
    QLineEdit* FName;
    QComboBox* FActive;
    QComboBox* FLevel;
    TColorEdit* FColor;
    QString FOpeningName;
    TAddSessionFormValidate FOnValidate;
};

// The About box.
class TAboutForm : public TBuilderDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent);
};

// The chosen colour as six lower-case digits, red first; empty when cancelled.
QString ChooseColor(const QString& current, QWidget* parent);

} // namespace builderui
