/*
 * Keeps one configuration open for editing. FValues holds the top-level settings and FParser holds
 * the connections and sessions; beside them sit the file name, a saved-before flag and a modified
 * flag. Every edit goes through Changed, which marks the document modified and calls FOnChange,
 * and SetModified sets or clears the flag and calls FOnChange too. Save, SaveAs and QuerySave call
 * one another through the shared dialogs. Writing runs inside RunCommand, so a failed write shows
 * an error box and returns false instead of throwing.
 */
#include "builder/BuilderDocument.h"

#include <exception>

#include "builder/DialogModels.h"
#include "builder/Utf8.h"
#include "inhouse/OstrelDialogsUnit.h"

namespace builder {

using inhouse::Dialogs;

namespace {

// The open and save dialogs both build their request here, so they offer the same filter and
// default suffix.
inhouse::TFileDialogRequest ConfigurationFileRequest(QWidget* parent, const QString& caption,
                                                     const QString& fileName) {
    inhouse::TFileDialogRequest request;
    request.Parent = parent;
    request.Caption = caption;
    request.FileName = fileName;
    request.Filter = QStringLiteral("Varlo Configuration File (*.vlk);;All Files (*)");
    request.DefaultSuffix = QStringLiteral("vlk");
    return request;
}

// The row to select after deleting one: the one before it, the first when the first
// went and rows remain, none when the list is empty.
int RowAfterDelete(int deleted, size_t remaining) {
    // With three rows, deleting row 2 selects row 1 and deleting row 0 selects row 0. Deleting the
    // only row leaves none, so the result is -1.
    if (remaining == 0) {
        return -1;
    }
    return deleted > 0 ? deleted - 1 : 0;
}

} // namespace

// A page switches on only its own actions, and edit and delete also need a selected row. Any other
// page leaves every field at its TVlActionState default.
TVlActionState ActionStateFor(TVlBuilderPage page, bool connectionSelected, bool sessionSelected) {
    TVlActionState state;
    if (page == bpConnections) {
        state.AddConnection = true;
        state.EditConnection = state.DeleteConnection = connectionSelected;
    } else if (page == bpSessions) {
        state.AddSession = true;
        state.EditSession = state.DeleteSession = sessionSelected;
    }
    return state;
}

int WrapPage(int page, int step) {
    // In C++ a negative sum has a negative remainder, so the count is added before the second
    // modulo. Page 0 with step -1 therefore goes to the last page, kBuilderPageCount - 1.
    return ((page + step) % kBuilderPageCount + kBuilderPageCount) % kBuilderPageCount;
}

// Only std::exception is caught and shown; any other exception still reaches the caller.
bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        Dialogs().ShowErrorBox(QString::fromUtf8(error.what()), 0);
        return false;
    }
}

// ---------------------------------------------------------------------------------
// TVlBuilderDocument

TVlBuilderDocument::TVlBuilderDocument() = default;

void TVlBuilderDocument::SetValues(const TVlConfigurationValues& values) {
    // Replacing the values always counts as an edit, even when they are equal to the old ones.
    FValues = values;
    Changed();
}

QString TVlBuilderDocument::ModifiedText() const {
    return FModified ? QStringLiteral("Modified") : QString();
}

void TVlBuilderDocument::Changed() {
    // The flag is set before FOnChange runs, so a listener reading ModifiedText already sees
    // "Modified".
    FModified = true;
    if (FOnChange) {
        FOnChange();
    }
}

void TVlBuilderDocument::SetModified(bool modified) {
    FModified = modified;
    if (FOnChange) {
        FOnChange();
    }
}

void TVlBuilderDocument::NewConfiguration() {
    // Everything is reset, the parser's lists included. The saved-before flag is cleared, so the
    // next Save asks for a name.
    FValues = TVlConfigurationValues();
    FParser.Clear();
    FAlreadySaved = false;
    FFileName = VlUnnamedFileName;
    SetModified(false);
}

void TVlBuilderDocument::OpenFile(const QString& fileName) {
    // NewConfiguration runs first, so if LoadFromFile throws, the document keeps the empty values
    // and unnamed file name that NewConfiguration set.
    NewConfiguration();
    FParser.LoadFromFile(fileName);
    FFileName = fileName;
    // The values are read only after the load, because NewConfiguration emptied them.
    FValues = ReadConfigurationValues(FParser.Items());
    FAlreadySaved = true;
    SetModified(false);
}

// When a connection holds a secret, ownerOnly is passed as true for the file. Any error from
// writing is shown by RunCommand, and the call then returns false.
bool TVlBuilderDocument::WriteTo(const QString& fileName) {
    // The text comes from the models, never from what the preview shows.
    return RunCommand([&] { WriteConfigurationFile(fileName, SavedText(), FParser.Connections().HoldsSecret()); });
}

bool TVlBuilderDocument::Save() {
    // A document that was never saved has no real file name yet, so SaveAs asks for one.
    if (!FAlreadySaved) {
        return SaveAs();
    }
    // A failed write leaves the modified flag set, so the edits still count as unsaved.
    if (!WriteTo(FFileName)) {
        return false;
    }
    SetModified(false);
    return true;
}

bool TVlBuilderDocument::SaveAs() {
    const QString fileName = Dialogs().GetSaveFileName(
        ConfigurationFileRequest(FDialogParent, QStringLiteral("Save Configuration File"), FFileName));
    // An empty name means the dialog was cancelled. The file name and flags change only after a
    // successful write, so a failed Save As keeps the old name.
    if (fileName.isEmpty() || !WriteTo(fileName)) {
        return false;
    }
    FFileName = fileName;
    FAlreadySaved = true;
    SetModified(false);
    return true;
}

bool TVlBuilderDocument::QuerySave() {
    // A true result means the caller may go on; an unmodified document goes on without asking.
    if (!FModified) {
        return true;
    }
    switch (Dialogs().AskYesNoCancel(inhouse::mtConfirmation, QStringLiteral("Save changes to Varlo configuration file?"),
                                     0)) {
    // Yes returns Save's own result, so a cancelled name dialog or a failed write also stops the
    // caller.
    case inhouse::mrYes:
        return Save();
    case inhouse::mrNo:
        return true;
    // Cancel, or any other answer, keeps the document and its edits as they are.
    default:
        return false;
    }
}

bool TVlBuilderDocument::CloseConfiguration() {
    // When the user keeps the edits, the document is not reset and the result is false.
    if (!QuerySave()) {
        return false;
    }
    NewConfiguration();
    return true;
}

void TVlBuilderDocument::OpenCommand() {
    const QString fileName = Dialogs().GetOpenFileName(
        ConfigurationFileRequest(FDialogParent, QStringLiteral("Load Configuration File"), QString()));
    // An empty name means the dialog was cancelled; then nothing is asked and nothing is opened.
    if (!fileName.isEmpty()) {
        OpenWithQuestion(fileName);
    }
}

void TVlBuilderDocument::OpenWithQuestion(const QString& fileName) {
    // A save that was cancelled or failed keeps the edits: nothing is opened over them.
    if (QuerySave()) {
        OpenFile(fileName);
    }
}

// ---------------------------------------------------------------------------------
// Lists

QString TVlBuilderDocument::ConnectionProtocol(size_t index) const {
    return FromUtf8(Connection(index).Name());
}

QString TVlBuilderDocument::ConnectionOptions(size_t index) const {
    return Connection(index).Options(sfMasked);
}

size_t TVlBuilderDocument::AddConnection(std::unique_ptr<TVlProtocolStub> stub) {
    const size_t index = FParser.Connections().Add(std::move(stub));
    Changed();
    return index;
}

void TVlBuilderDocument::ConnectionChanged() {
    Changed();
}

int TVlBuilderDocument::DeleteConnection(int index) {
    // An index outside the list, such as -1 for no selection, comes back unchanged and no question
    // is asked.
    if (index < 0 || static_cast<size_t>(index) >= ConnectionCount()) {
        return index;
    }
    if (Dialogs().AskYesNo(inhouse::mtConfirmation, QStringLiteral("Really delete the selected connection?"),
                           kConnectionHelpContext) != inhouse::mrYes) {
        // When the user declines, the same index comes back, so the selection stays where it was.
        return index;
    }
    FParser.Connections().Delete(static_cast<size_t>(index));
    Changed();
    // The result is the row to select next, as worked out by RowAfterDelete.
    return RowAfterDelete(index, ConnectionCount());
}

size_t TVlBuilderDocument::AddSession(std::unique_ptr<TVlSessionInfo> info) {
    const size_t index = FParser.Sessions().Add(std::move(info));
    Changed();
    return index;
}

void TVlBuilderDocument::SessionChanged() {
    Changed();
}

int TVlBuilderDocument::DeleteSession(int index) {
    // Follows the same rules as DeleteConnection, applied to the session list.
    if (index < 0 || static_cast<size_t>(index) >= SessionCount()) {
        return index;
    }
    if (Dialogs().AskYesNo(inhouse::mtConfirmation, QStringLiteral("Really delete the selected session?"),
                           kSessionHelpContext) != inhouse::mrYes) {
        return index;
    }
    FParser.Sessions().Delete(static_cast<size_t>(index));
    Changed();
    return RowAfterDelete(index, SessionCount());
}

bool TVlBuilderDocument::SessionNameAvailable(const QString& name) const {
    // Contains compares names with ASCII case ignored, so "Main" is taken once "main" exists.
    return !FParser.Sessions().Contains(ToUtf8(name));
}

} // namespace builder
