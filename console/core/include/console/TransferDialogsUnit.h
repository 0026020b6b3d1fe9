// The logic of the export and forward wizards without widgets: the checks of "Next >" and
// of the last page in their order, which rows the chosen format shows, the file dialog's
// texts, and the histories kept in the settings (ten entries, newest first).
#pragma once

#include <QString>
#include <QStringList>

#include "console/ConfigUnit.h"
#include "console/PacketListChoiceUnit.h"

namespace console {

// A failed check: the message and the control to focus.
enum TWizardControl : uint8_t { wcNone, wcSelection, wcFormat, wcFileName, wcDirectory, wcHostName, wcPort };
struct TWizardCheck {
    QString Message; // empty: passed
    TWizardControl Control = wcNone;
    bool Passed() const { return Message.isEmpty(); }
};

// A settings list of recent entries, newest first, ten at most.
class TRecentList {
public:
    static constexpr int kMaximum = 10;
    // utf8Hex: stored as hex of UTF-8, else as plain strings.
    TRecentList(TConfigFile* config, QString section, bool utf8Hex);
    const QStringList& Items() const { return FItems; }
    // To the top (an equal entry ignoring case moves instead of doubling); saved.
    void Accept(const QString& entry);

private:
    TConfigFile* FConfig;
    QString FSection;
    bool FUtf8Hex;
    QStringList FItems;
};

// "Next >" of page one: at least one detail type.
TWizardCheck CheckSelection(const TPacketListChoice& choice, const QString& verb);

struct TExportRows {
    bool Directory;
    bool FileName;
    bool Encoding;
};

class TExportWizardRules {
public:
    static TExportRows Rows(int format);
    static QString BrowseCaption() { return QStringLiteral("Select Filename"); }
    static QString DefaultSuffix(int format) { return format == ftXml ? QStringLiteral("xml") : QStringLiteral("txt"); }
    // The save dialog's filter in Qt's form.
    static QString Filter(int format);
    // format -1: none selected. An accepted HTML directory is created with its parents
    // (failing that is an error of its own).
    static TWizardCheck CheckExport(int format, const QString& fileName, const QString& directory);
};

class TForwardWizardRules {
public:
    static constexpr const char* kDefaultPort = "4228";
    static TWizardCheck CheckForward(const QString& hostName, const QString& port);
};

} // namespace console
