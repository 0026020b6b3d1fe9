// The builder's main window without widgets: the configuration being edited (general
// values, connections and sessions in the parser), its file name and modified flag, the
// file commands with their questions, the list commands, and which actions are enabled.
//
// Contract: every change goes through this class, which marks the configuration
// modified and calls OnChange; the window then shows PreviewText(), the rows and the
// status. The preview and the lists show a secret key masked; SavedText(), built from
// the same models, is what goes into the file. Questions and file dialogs go through
// inhouse::Dialogs(). A failed save says why and changes nothing; a failed open leaves
// the new, empty configuration it began with (not modified, "Unnamed.vlk").
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "builder/ConfigParser.h"
#include "builder/ConfigWriter.h"

class QWidget;

namespace builder {

inline const QString VlUnnamedFileName = QStringLiteral("Unnamed.vlk");
inline const QString VlBuilderTitle = QStringLiteral("Varlo Configuration Builder");

enum TVlBuilderPage : uint8_t { bpGeneral, bpConnections, bpSessions };
inline constexpr int kBuilderPageCount = 3;

struct TVlActionState {
    bool AddConnection = false;
    bool EditConnection = false;
    bool DeleteConnection = false;
    bool AddSession = false;
    bool EditSession = false;
    bool DeleteSession = false;
};

// The list actions follow the active page and its list's selection.
TVlActionState ActionStateFor(TVlBuilderPage page, bool connectionSelected, bool sessionSelected);
// The next (step 1) or previous (step -1) page, wrapping around.
int WrapPage(int page, int step);

// Runs a command; an error is shown with its message in the error box. False on error.
bool RunCommand(const std::function<void()>& command);

class TVlBuilderDocument {
public:
    TVlBuilderDocument();

    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    // The parent of the file dialogs.
    void SetDialogParent(QWidget* parent) { FDialogParent = parent; }

    const TVlConfigurationValues& Values() const { return FValues; }
    // A change of the General page or the session defaults.
    void SetValues(const TVlConfigurationValues& values);
    const TVlConfigParser& Parser() const { return FParser; }

    bool Modified() const { return FModified; }
    // "Modified" while modified, else empty.
    QString ModifiedText() const;
    const QString& FileName() const { return FFileName; }
    bool AlreadySaved() const { return FAlreadySaved; }

    QString PreviewText() const { return BuildConfiguration(FValues, FParser, sfMasked); }
    QString SavedText() const { return BuildConfiguration(FValues, FParser, sfClear); }

    void NewConfiguration();
    // Raises the parser's error; the configuration is then the new one.
    void OpenFile(const QString& fileName);
    // False when cancelled or when the file could not be written (said in the error box).
    bool Save();
    bool SaveAs();
    // The save question while modified: false when the configuration must stay.
    bool QuerySave();
    // New and Close.
    bool CloseConfiguration();
    // Open: asks for the file, then the save question, then opens it.
    void OpenCommand();
    // A dropped file or one named by the command line (question only when modified).
    void OpenWithQuestion(const QString& fileName);

    // The connections list: the protocol and its options with the key masked.
    size_t ConnectionCount() const { return FParser.Connections().Count(); }
    TVlProtocolStub& Connection(size_t index) const { return FParser.Connections().Get(index); }
    QString ConnectionProtocol(size_t index) const;
    QString ConnectionOptions(size_t index) const;
    size_t AddConnection(std::unique_ptr<TVlProtocolStub> stub);
    // After a stub was edited in place.
    void ConnectionChanged();
    // Asks first; the row to select afterwards (-1 none), or the same row when kept.
    int DeleteConnection(int index);

    size_t SessionCount() const { return FParser.Sessions().Count(); }
    TVlSessionInfo& Session(size_t index) const { return FParser.Sessions().Get(index); }
    size_t AddSession(std::unique_ptr<TVlSessionInfo> info);
    void SessionChanged();
    int DeleteSession(int index);
    // The OnValidate check of the session form: no session of that name yet.
    bool SessionNameAvailable(const QString& name) const;

private:
    // UpdatePreview: every change marks the configuration modified.
    void Changed();
    void SetModified(bool modified);
    bool WriteTo(const QString& fileName);

    TVlConfigParser FParser;
    TVlConfigurationValues FValues;
    bool FModified = false;
    QString FFileName = VlUnnamedFileName;
    bool FAlreadySaved = false;
    QWidget* FDialogParent = nullptr;
    std::function<void()> FOnChange;
};

} // namespace builder
