/*
 * Prints log entries on a QPrinter. PrintEntries measures the printable page and the font's line
 * height through PrintMetricsFor, and it gives up if those metrics are not usable or the painter
 * cannot start. Otherwise it hands a TPrinterCanvas and a locale-formatted timestamp to
 * console::PrintListing, which decides what goes where. The canvas only turns the listing's
 * top-of-line coordinates into baseline text, right-aligned text and solid or dashed rules on the
 * shared QPainter. The same font feeds both the metrics and the canvas, so the measured line
 * heights match what is drawn.
 */
#include "ui/PrintUnit.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include "console/ConfigUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Print");

namespace ui {

namespace {

// Holds references only, so the printer and painter must outlive it, and the painter must stay
// active while PrintListing draws.
class TPrinterCanvas final : public console::IPrintCanvas {
public:
    TPrinterCanvas(QPrinter& printer, QPainter& painter, const QFont& font)
        : FPrinter(printer), FPainter(painter), FFont(font), FBold(font),
          FAscent(QFontMetrics(font, &printer).ascent()) {
        FBold.setBold(true);
        FPainter.setFont(FFont);
        // The pen width follows the printer resolution: at 600 dpi, 600 / 150 gives 4 pixels. At
        // 96 dpi the integer division gives 0, so the max keeps the line at 1 pixel.
        FSolid = QPen(Qt::black, std::max(1, printer.resolution() / 150));
        FDashed = FSolid;
        FDashed.setStyle(Qt::DashLine);
    }
    void NewPage() override {
        FPrinter.newPage();
    }
    void Text(int x, int y, const QString& text, bool bold) override {
        FPainter.setFont(bold ? FBold : FFont);
        // The listing's y is the top of the line; one line, never wrapped.
        FPainter.drawText(QPoint(x, y + FAscent), text);
        // Restores the regular font so that TextRight, which measures with FFont, draws in the
        // font it measured.
        if (bold)
            FPainter.setFont(FFont);
    }
    void TextRight(int right, int y, const QString& text) override {
        // Always measures with the regular font, so right-aligned text is never bold.
        const int width = QFontMetrics(FFont, &FPrinter).horizontalAdvance(text);
        FPainter.drawText(QPoint(right - width, y + FAscent), text);
    }
    void Line(int x1, int x2, int y, bool dashed) override {
        FPainter.setPen(dashed ? FDashed : FSolid);
        FPainter.drawLine(x1, y, x2, y);
        // Resets the pen after each rule so later drawing does not inherit the rule's width or
        // dash style.
        FPainter.setPen(Qt::black);
    }

private:
    QPrinter& FPrinter;
    QPainter& FPainter;
    QFont FFont;
    QFont FBold;
    int FAscent;
    QPen FSolid;
    QPen FDashed;
};

} // namespace

QFont PrintFont(const console::TConfigFile& config) {
    VL_METHOD();
    QFont font;
    SetAreaFont(config, QStringLiteral("General_Views"), font);
    return font;
}

console::TPrintMetrics PrintMetricsFor(QPrinter& printer, const QFont& font) {
    VL_METHOD();
    // paintRectPixels gives the printable area in device pixels at the printer's own resolution.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int lineHeight = QFontMetrics(font, &printer).height();
    return console::TPrintMetrics::Compute(printer.logicalDpiX(), printer.logicalDpiY(), page.width(),
                                           page.height(), lineHeight);
}

QString PrintTime() {
    VL_METHOD();
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QLocale::LongFormat);
}

bool PrintEntries(QPrinter& printer, const std::vector<console::TLogEntry*>& entries, const QFont& font) {
    VL_METHOD();
    const console::TPrintMetrics metrics = PrintMetricsFor(printer, font);
    // Returns false before the painter is opened, so nothing is sent to the printer.
    if (!metrics.Usable())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    TPrinterCanvas canvas(printer, painter, font);
    console::PrintListing(entries, metrics, PrintTime(), canvas);
    // Ending the painter finishes the print job, and only then is success reported.
    painter.end();
    return true;
}

} // namespace ui
