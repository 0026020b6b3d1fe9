// The builder's main window: the General, Connections and Sessions pages above the
// preview, the file and list commands, dropped files and the command line's file.
//
// The window shows the document (builder_core's TVlBuilderDocument) and hands every
// edit to it; the document decides what is modified, asked and saved. Dialogs run
// through RunModal, questions and file dialogs through inhouse::Dialogs().
#pragma once

#include <QMainWindow>

#include <array>

#include "builder/BuilderDocument.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace inhouse {
class TOstrelPageControl;
}

namespace builderui {

class TColorEdit;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The actions in their table's order.
    enum TActionId : uint8_t {
        acNew,
        acOpen,
        acSave,
        acSaveAs,
        acCopyConfiguration,
        acClose,
        acExit,
        acNextTab,
        acPreviousTab,
        acAddConnection,
        acEditConnection,
        acDeleteConnection,
        acAddSession,
        acEditSession,
        acDeleteSession,
        acHelp,
        acAbout,
        acCount
    };

    explicit TMainForm(QWidget* parent = nullptr);

    builder::TVlBuilderDocument& Document() { return FDocument; }
    QAction* Action(TActionId id) const { return FActions[id]; }
    inhouse::TOstrelPageControl* PageControl() const { return FPageControl; }
    QPlainTextEdit* Preview() const { return FPreview; }
    QTreeWidget* ConnectionList() const { return FConnectionList; }
    QListWidget* SessionList() const { return FSessionList; }
    QLabel* ModifiedPanel() const { return FModifiedPanel; }

    // The file of the command line, opened at the first activation.
    void SetStartFile(const QString& fileName) { FStartFile = fileName; }
    // Opens a file as a drop does: the save question first.
    void OpenDroppedFile(const QString& fileName);

    void AddConnection();
    void EditConnection();
    void DeleteConnection();
    void AddSession();
    void EditSession();
    void DeleteSession();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenusAndToolBar();
    QWidget* CreateGeneralPage();
    QWidget* CreateConnectionsPage();
    QWidget* CreateSessionsPage();
    // The document changed: preview, lists, status.
    void DocumentChanged();
    // The controls show the document's values (without counting as an edit).
    void ShowValues();
    // A control changed: its value goes to the document.
    void ControlsChanged();
    void UpdateConnectionList();
    void UpdateSessionList();
    void UpdateActions();
    void NextTab(int step);
    void ChooseDefaultColor();
    void OpenStartFile();

    builder::TVlBuilderDocument FDocument;
    std::array<QAction*, acCount> FActions{};
    inhouse::TOstrelPageControl* FPageControl = nullptr;
    QComboBox* FEnabled = nullptr;
    QLineEdit* FAppName = nullptr;
    QComboBox* FLevel = nullptr;
    QComboBox* FDefaultLevel = nullptr;
    QComboBox* FSessionActive = nullptr;
    QComboBox* FSessionLevel = nullptr;
    TColorEdit* FSessionColor = nullptr;
    QTreeWidget* FConnectionList = nullptr;
    QListWidget* FSessionList = nullptr;
    QPlainTextEdit* FPreview = nullptr;
    QLabel* FModifiedPanel = nullptr;
    std::array<QPushButton*, 6> FListButtons{}; // Add, Edit, Delete of connections, then of sessions
    bool FShowing = false; // the controls are being filled from the document
    bool FActivated = false;
    QString FStartFile;
};

} // namespace builderui
