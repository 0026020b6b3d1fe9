/*
 * A viewer frame that shows a log entry's payload as source text with syntax colours. LoadLogEntry
 * chooses the language from the entry's viewer id, which also sets the save filter and extension.
 * It keeps the raw bytes in FOriginalData, decodes them into FText16 and passes an editor text to
 * the edit control. Save writes the raw bytes, while the HTML and RTF exports are built from the
 * decoded lines. Init and Done read and store the word-wrap choice in settings, and
 * ApplyAppearance maps the appearance colours onto token colours.
 */
#include "ui/SourceViewerUnit.h"

#include <QAction>
#include <QBuffer>
#include <QMenu>

#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SourceViewer");

namespace ui {

namespace {

// The leading '|' lets this be appended to a language filter, and mid(1) drops it when it is used
// alone. Example: "X|*.x" + kAllFiles gives "X|*.x|All Files (*.*)|*.*".
const QString kAllFiles = QStringLiteral("|All Files (*.*)|*.*");

} // namespace

TSourceViewer::TSourceViewer(QWidget* parent) : TViewerFrame(parent) {
    VL_METHOD();
    FText = new TViewerTextEdit(this);
    FText->setObjectName(QStringLiteral("SynEdit"));
    FText->SetGutterVisible(true);
    AddAction(QStringLiteral("acSave"), QStringLiteral("Save"), QStringLiteral("Save|Save source code to file"),
              [this] { SaveBytes(QStringLiteral("Save Source File"), FSaveFilter, FSaveExtension, FOriginalData); });
    QAction* copy = AddAction(QStringLiteral("acCopy"), QStringLiteral("Copy"),
                              QStringLiteral("Copy|Copy selected text to clipboard"), [this] { CopyToClipboard(); });
    FWordWrap = AddAction(QStringLiteral("acWordWrap"), QStringLiteral("Word Wrap"),
                          QStringLiteral("Word Wrap|Wrap the text at the end of the lines"),
                          [this] { FText->SetWordWrap(FWordWrap->isChecked()); });
    FWordWrap->setCheckable(true);
    AddSeparator();
    AddAction(QStringLiteral("acExportToHtml"), QStringLiteral("Export to HTML File"),
              QStringLiteral("Export to HTML File|Export the source code to a HTML file"), [this] { ExportToHtml(); });
    AddAction(QStringLiteral("acExportToRtf"), QStringLiteral("Export to RTF File"),
              QStringLiteral("Export to RTF File|Export the source code to a RTF file"), [this] { ExportToRtf(); });
    QAction* selectAll = AddAction(QStringLiteral("acSelectAll"), QStringLiteral("Select All"),
                                   QStringLiteral("Select All|Select all text"), [this] { FText->selectAll(); },
                                   false);
    PopupMenu()->addAction(copy);
    PopupMenu()->addAction(selectAll);
    SetContent(FText);
    // Until an entry is loaded, the save filter offers only "All Files".
    FSaveFilter = kAllFiles.mid(1);
}

void TSourceViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 300;
    FViewerIdEnd = 307;
    SetStatus(LinesStatus(0));
    const console::TConfigFile* config = Settings();
    // Word wrap is on when there are no settings, and it is also the default passed for a missing
    // option.
    FWordWrap->setChecked(
        config ? config->GetBooleanOption(QStringLiteral("SourceViewer"), QStringLiteral("WordWrap"), true) : true);
    FText->SetWordWrap(FWordWrap->isChecked());
    if (config)
        UpdateFont(*config);
    FollowAppearance();
}

void TSourceViewer::Done() {
    VL_METHOD();
    if (console::TConfigFile* config = Settings())
        config->SetBooleanOption(QStringLiteral("SourceViewer"), QStringLiteral("WordWrap"), FWordWrap->isChecked());
}

void TSourceViewer::ApplyAppearance() {
    VL_METHOD();
    // Starts from the export colours and overrides five token kinds only when a shared data module
    // exists. The palette takes the content background, font and form colours for the base, text
    // and mid roles.
    console::TSourceColors colors = console::ExportColors();
    if (const TSharedDataModule* shared = SharedDataModule()) {
        const TAppearanceManager& appearance = shared->Appearance();
        const console::TAppearanceColors& c = appearance.Colors();
        colors.Tokens[console::tkKeyword] = c.clAutoPurple;
        colors.Tokens[console::tkIdentifier] = c.clAutoTeal;
        colors.Tokens[console::tkSymbol] = c.clAutoBlack;
        colors.Tokens[console::tkString] = c.clAutoBlue;
        colors.Tokens[console::tkComment] = c.clAutoGreen;
        QPalette pal = FText->palette();
        pal.setColor(QPalette::Base, inhouse::ToQColor(appearance.ContentBackgroundColor()));
        pal.setColor(QPalette::Text, inhouse::ToQColor(appearance.FontColor()));
        pal.setColor(QPalette::Mid, inhouse::ToQColor(appearance.FormBackgroundColor()));
        FText->setPalette(pal);
    }
    FText->SetTokenColors(colors);
}

void TSourceViewer::LoadLogEntry(console::TLogEntry& entry) {
    VL_METHOD();
    // Unloading first means an entry with no data does not keep the previous entry's bytes.
    UnloadLogEntry();
    console::TSourceLanguage language{};
    if (console::SourceLanguageForViewerId(entry.ViewerId(), language)) {
        FLanguage = language;
        const console::TSourceKind& kind = console::SourceKind(language);
        FSaveExtension = QString::fromLatin1(kind.DefaultExtension);
        FSaveFilter = QString::fromLatin1(kind.Filter) + kAllFiles;
    } else {
        FLanguage.reset();
        FSaveExtension.clear();
        FSaveFilter = kAllFiles.mid(1);
    }
    // Colours are applied again for each entry before the language is set on the editor.
    ApplyAppearance();
    FText->SetLanguage(FLanguage);
    QString text;
    if (entry.DataSize() > 0) {
        FOriginalData = EntryData(entry);
        text = console::TUtils::DecodeText(FOriginalData);
    }
    FTitle = entry.Title();
    // FText16 keeps the decoded text for Lines(), which the exports use.
    FText16 = text;
    console::TEditorText editorText = console::MakeEditorText(text);
    FLineCount = editorText.LineCount;
    FText->SetEditorText(std::move(editorText));
    SetStatus(LinesStatus(FLineCount));
}

void TSourceViewer::UnloadLogEntry() {
    VL_METHOD();
    FText->ClearText();
    FOriginalData.clear();
    FText16.clear();
    // The line count goes back to zero so the status shows "0 lines" until the next load.
    FLineCount = 0;
    SetStatus(LinesStatus(0));
}

void TSourceViewer::CopyToClipboard() {
    VL_METHOD();
    FText->CopySelection();
}

void TSourceViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    QFont font = FText->font();
    SetAreaFont(config, QStringLiteral("Viewer_Source"), font);
    FText->setFont(font);
}

QStringList TSourceViewer::Lines() const {
    VL_METHOD();
    // The editor's lines: a break at the end leaves an empty last line.
    const console::TEditorText whole = console::MakeEditorText(FText16, 0);
    // Empty text gives no lines rather than one empty line.
    return whole.Text.isEmpty() ? QStringList() : whole.Text.split(u'\n');
}

void TSourceViewer::ExportToHtml() {
    VL_METHOD();
    const QString title = QStringLiteral("Varlo - ") + FTitle;
    // Without a language, slHtml is passed to the exporter.
    const QString html = console::ExportSourceToHtml(FLanguage.value_or(console::slHtml), Lines(), title);
    SaveBytes(QStringLiteral("Export to HTML File"),
              QStringLiteral("HTML Files (*.html;*.htm)|*.html;*.htm|All Files (*.*)|*.*"), QStringLiteral(".html"),
              html.toUtf8());
}

void TSourceViewer::ExportToRtf() {
    VL_METHOD();
    const QString title = QStringLiteral("Varlo - ") + FTitle;
    // The RTF exporter's result is saved as it is, while the HTML text is turned into UTF-8 first.
    SaveBytes(QStringLiteral("Export to RTF File"),
              QStringLiteral("Rich Text Format Files (*.rtf)|*.rtf|All Files (*.*)|*.*"), QStringLiteral(".rtf"),
              console::ExportSourceToRtf(FLanguage.value_or(console::slHtml), Lines(), title));
}

} // namespace ui
