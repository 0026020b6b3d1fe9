// The source viewer (viewer ids 300 to 307): the data block as source code of the id's
// language, highlighted, saved as received and exported to HTML or RTF.
#pragma once

#include "console/SourceHighlightUnit.h"
#include "ui/TextViewerUnit.h"

#include <optional>

namespace ui {

class TSourceViewer final : public TViewerFrame {
    Q_OBJECT
public:
    explicit TSourceViewer(QWidget* parent = nullptr);
    void Init() override;
    void Done() override;
    void LoadLogEntry(console::TLogEntry& entry) override;
    void UnloadLogEntry() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;

    int LineCount() const { return FLineCount; }
    const QByteArray& OriginalData() const { return FOriginalData; }
    TViewerTextEdit* Editor() const { return FText; }
    std::optional<console::TSourceLanguage> Language() const { return FLanguage; }
    // The save dialog's filter and default extension for the loaded entry.
    const QString& SaveFilter() const { return FSaveFilter; }
    const QString& SaveExtension() const { return FSaveExtension; }

private:
    void ApplyAppearance() override;
    void ExportToHtml();
    void ExportToRtf();
    QStringList Lines() const;

    TViewerTextEdit* FText;
    QAction* FWordWrap;
    QByteArray FOriginalData;
    QString FText16; // the decoded text, for the exports
    QString FTitle;
    int FLineCount = 0;
    std::optional<console::TSourceLanguage> FLanguage;
    QString FSaveFilter;
    QString FSaveExtension;
};

} // namespace ui
