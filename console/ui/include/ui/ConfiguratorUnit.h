// The layout designer: a dialog that edits a card layout file in nested tab pages
// (global settings and regions, then columns, each with its rows, each row with its
// items). The values and their rules live in cloud::TDesignerLayout; "Apply" writes them
// into the file it opened (atomically), keeping the file's other keys.
#pragma once

#include <QDialog>
#include <QFont>
#include <functional>

#include "cloud/LayoutDesignerUnit.h"
#include "console/IniFileUnit.h"

class QTabWidget;

namespace ui {

class TConfigurator final : public QDialog {
    Q_OBJECT
public:
    // Picks a font (a font dialog when unset); false on Cancel.
    using TFontPrompt = std::function<bool(QFont& font)>;

    explicit TConfigurator(QWidget* parent = nullptr);

    // Reads the file (a missing file gives the designer's defaults).
    void LoadFromFile(const QString& fileName);
    // Writes the edited layout into the file's image and the image to the file.
    void SaveToFile(const QString& fileName);
    // Where "Apply" writes: the file opened, else the user's layout file.
    void SetTargetFileName(const QString& fileName) { FTargetFileName = fileName; }
    const QString& TargetFileName() const { return FTargetFileName; }
    // The user's own layout file in the configuration folder.
    static QString UserLayoutFileName();

    const cloud::TDesignerLayout& Layout() const { return FLayout; }
    void SetFontPrompt(TFontPrompt prompt) { FFontPrompt = std::move(prompt); }

    // "Apply": saves, then closes with OK; a failed save shows the error and stays open.
    void Apply();

private:
    void BuildGlobalPage();
    void RebuildRegionTabs();
    void RebuildColumnTabs();
    QWidget* ColumnPage(int c);
    void RebuildRowTabs(int c, QTabWidget* tabs);
    QWidget* RowPage(int c, int r, QTabWidget* rows);
    void RebuildItemTabs(int c, int r, QTabWidget* tabs);
    QWidget* ItemPage(int c, int r, int i);

    cloud::TDesignerLayout FLayout;
    console::TIniImage FIni;
    QString FTargetFileName;
    QTabWidget* FViewerPageControl;
    QTabWidget* FGlobalSettingsPageControl;
    TFontPrompt FFontPrompt;
};

} // namespace ui
