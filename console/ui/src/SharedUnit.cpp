/*
 * Holds the icons, images and formatting helpers shared across the console UI. Icons are SVG files
 * in compiled-in resources. LoadThemedIcon reads one, swaps light ink colours for dark ones from
 * kDarkInks when a dark icon is wanted, and renders it at several sizes. TImageCollection keeps
 * each item's name and resource path, and Draw loads an item's icon from that path.
 * TSharedDataModule builds light and dark collections for log entries, views and colour swatches.
 * It points its image lists at the set for the current style, switches them on each appearance
 * change and then emits OnImagesChanged. It registers itself in a global that SharedDataModule()
 * returns, and it hands time formatting to console helpers using the config's settings.
 */
#include "ui/SharedUnit.h"

#include "console/ConfigUnit.h"
#include "console/DateTimeFormatUnit.h"
#include "inhouse/OstrelStyleNamesUnit.h"
#include "ui/AppearanceManager.h"
#include "varlo/VlMethodScope.h"

#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>

VL_UNIT_SESSION("Shared");

// The images are compiled into this static library; nothing would otherwise pull them in.
static void InitUiResources() {
    // A function-local static initialises once, even with concurrent callers, so the resources are
    // registered a single time.
    static const bool done = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)done;
}

namespace ui {

// Each colour is read by Swatch with red in the low byte, green in the next and blue in the third.
const std::array<TColorSwatch, 12> kColorSwatches{{
    {"Olive (Color 1)", 0x009AFFFF},
    {"Lime (Color 2)", 0x009AFFEB},
    {"Green (Color 3)", 0x009AFFB2},
    {"Turquoise (Color 4)", 0x00FFE49A},
    {"Blue (Color 5)", 0x00FFC49A},
    {"Navy (Color 6)", 0x00FF9AA2},
    {"Purple (Color 7)", 0x00FF9AD5},
    {"Fuchsia (Color 8)", 0x00D99AFF},
    {"Red (Color 9)", 0x009E9AFF},
    {"Orange (Color 10)", 0x009AC0FF},
    {"Ochre (Color 11)", 0x009AD7FF},
    {"Gold (Color 12)", 0x009AEBFF},
}};

// Names of the log entry images. FileStem turns spaces into dashes for the file, so "Error
// Internal" is read from logentry/Error-Internal.svg.
const std::array<const char*, 37> kLogEntryImageNames{
    "Message",
    "warning",
    "error",
    "debug-step-into",
    "debug-step-out",
    "Error Internal",
    "binary",
    "checkpoint",
    "type-image",
    "internet",
    "object",
    "source-code",
    "comment",
    "variable value",
    "split-horizontal",
    "Text",
    "memory",
    "computer-server",
    "database",
    "database-table",
    "Callstack Reset",
    "Debug",
    "Verbose",
    "file-help",
    "Fatal",
    "conditional",
    "Assert",
    "bookmark-number-circle-0",
    "bookmark-number-circle-1",
    "bookmark-number-circle-2",
    "bookmark-number-circle-3",
    "bookmark-number-circle-4",
    "bookmark-number-circle-5",
    "bookmark-number-circle-6",
    "bookmark-number-circle-7",
    "bookmark-number-circle-8",
    "bookmark-number-circle-9",
};

const std::array<const char*, 9> kViewImageNames{
    "folder",
    "folder-open",
    "View",
    "View Star",
    "View from Process",
    "View from Thread",
    "View From Session",
    "View from App",
    "View From Host",
};

// Pairs of a light ink and its dark replacement, matched as exact, case-sensitive text in the SVG
// source. The pairs are applied in array order, so a replacement that equals a later light ink
// would be replaced again.
const std::array<std::pair<const char*, const char*>, 10> kDarkInks{{
    {"#37474F", "#CFD8DC"}, {"#1E6FD9", "#5B9DFF"}, {"#D93025", "#FF6B5E"},
    {"#E8A317", "#F2C14E"}, {"#2E9E5B", "#4CC47E"}, {"#7B4FC9", "#AD8CFF"},
    {"#78909C", "#A7B6BE"}, {"#FEFEFE", "#33393E"}, {"#FFF3C4", "#5C4B1C"}, {"#A86F00", "#F2C14E"},
}};

// Maps a QAction object name to a picture under actions/. ActionPicture searches it linearly and
// uses the first match.
const std::array<TActionPicture, 46> kActionPictures{{
    {"OpenLogFileAction", "open"},
    {"OpenCloudBrowserAction", "cloud-browser"},
    {"SaveLogFileAction", "save"},
    {"SaveCustomLogFileAction", "save-custom"},
    {"ReloadLastLogFileAction", "reload"},
    {"SortPacketsAction", "sort"},
    {"ExportLogAction", "export"},
    {"ForwardLogAction", "forward-log"},
    {"SendLogAction", "send"},
    {"TcpServerEnabledAction", "tcp-server"},
    {"PipeServerEnabledAction", "pipe-server"},
    {"IgnorePacketsAction", "ignore-packets"},
    {"ConnectionLogAction", "connection-log"},
    {"HideToTrayAction", "hide-to-tray"},
    {"PrintAction", "print"},
    {"PrintPreviewAction", "print-preview"},
    {"ExitAction", "exit"},
    {"CopyAction", "copy"},
    {"InsertCommentAction", "insert-comment"},
    {"InsertResetCallstackAction", "reset-call-stack"},
    {"SetBackgroundColorAction", "background-color"},
    {"DeleteAction", "delete"},
    {"SaveProjectAction", "save-project"},
    {"DeleteProjectAction", "delete-project"},
    {"AutoViewRulesAction", "autoview-rules"},
    {"ClearLogEntriesAction", "clear-log-entries"},
    {"FindAction", "find"},
    {"FindPreviousAction", "find-previous"},
    {"FindNextAction", "find-next"},
    {"GotoMethodAction", "goto-method"},
    {"GotoTimeAction", "goto-time"},
    {"BackwardAction", "backward"},
    {"ForwardAction", "forward"},
    {"JumpToMatchingEntryAction", "jump-matching"},
    {"JumpToMethodStartAction", "method-start"},
    {"JumpToMethodEndAction", "method-end"},
    {"NavigateFirstAction", "first"},
    {"NavigatePreviousAction", "previous"},
    {"NavigateNextAction", "next"},
    {"NavigateLastAction", "last"},
    {"NewViewAction", "new-view"},
    {"EditViewAction", "edit-view"},
    {"CloseViewAction", "close-view"},
    {"AutoScrollViewsAction", "auto-scroll-views"},
    {"OptionsAction", "options"},
    {"VarloHelpAction", "help"},
}};

namespace {

// Set by the most recently constructed module and cleared only by that same module's destructor.
TSharedDataModule* gModule = nullptr;

QIcon RenderSvg(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    QIcon icon;
    // An SVG that does not parse gives a null icon.
    if (!renderer.isValid())
        return icon;
    // 48: a tool bar's 24 pixels on a screen at twice the density.
    for (int size : {16, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon Swatch(varlo::TVlColor color, bool dark) {
    // Any bits above the third byte are ignored.
    const QColor fill(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Dark style uses a fixed light-grey outline; light style outlines with a darker shade of
        // the fill.
        painter.setPen(QPen(dark ? QColor(0xD0, 0xD0, 0xD0) : fill.darker(170), 1));
        painter.setBrush(fill);
        // The 1.5 offset puts the 1-pixel outline on pixel centres. At size 16 the square spans 13
        // by 13 pixels.
        painter.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), 2, 2);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QString FileStem(const char* name) {
    return QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

TImageCollection TImageCollection::FromResources(const QString& folder, const char* const* names, size_t count,
                                                 bool dark) {
    VL_METHOD();
    InitUiResources(); // as early as before: some pictures are read from the resources without it
    TImageCollection collection;
    for (size_t i = 0; i < count; ++i)
        collection.FItems.push_back(
            {QString::fromLatin1(names[i]), QIcon(), folder + QLatin1Char('/') + FileStem(names[i]), dark});
    return collection;
}

void TImageCollection::Draw(const TItem& item) {
    // std::exchange empties Drawing as the icon is loaded, and Icon is written through a const
    // item.
    item.Icon = LoadThemedIcon(std::exchange(item.Drawing, QString()), item.Dark);
}

QList<QIcon> TImageList::Icons() const {
    VL_METHOD();
    QList<QIcon> icons;
    for (int i = 0; i < Count(); ++i)
        icons.append(Icon(i));
    return icons;
}

int TImageCollection::IndexOf(const QString& name) const {
    VL_METHOD();
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name == name)
            return int(i);
    // Returns -1 when no item matches and the first index when names repeat.
    return -1;
}

QIcon LoadThemedIcon(const QString& resourcePath, bool dark) {
    VL_METHOD();
    InitUiResources();
    // For example, logentry/warning becomes :/ui/logentry/warning.svg. A file that cannot be
    // opened gives a null icon.
    QFile file(QStringLiteral(":/ui/") + resourcePath + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The dark swap is done on the SVG text before rendering, so every icon size gets the same
    // colours.
    if (dark)
        for (const auto& [light, darkInk] : kDarkInks)
            svg.replace(light, darkInk);
    return RenderSvg(svg);
}

QPixmap LoadPicture(const QString& resourcePath, qreal devicePixelRatio) {
    VL_METHOD();
    InitUiResources();
    QSvgRenderer renderer(QStringLiteral(":/ui/") + resourcePath + QStringLiteral(".svg"));
    if (!renderer.isValid())
        return {};
    // A 24 by 24 drawing at ratio 2 renders into a 48 by 48 image, and the ratio set below makes
    // it lay out as 24 by 24.
    QImage image(renderer.defaultSize() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

QIcon ActionPicture(const QString& actionObjectName, bool dark) {
    for (const TActionPicture& picture : kActionPictures)
        if (actionObjectName == QLatin1String(picture.ActionName))
            return LoadThemedIcon(QStringLiteral("actions/") + QLatin1String(picture.Picture), dark);
    return {};
}

TSharedDataModule::TSharedDataModule(console::TConfigFile& config, TAppearanceManager& appearance,
                                     QObject* parent)
    : QObject(parent), FConfig(config), FAppearance(appearance), FQuestions(config) {
    VL_METHOD();
    const QString logEntry = QStringLiteral("logentry"), view = QStringLiteral("view");
    // Light and dark sets are built from the same names and differ only in the dark flag, so index
    // i means the same picture in both.
    FLogEntryLight = TImageCollection::FromResources(logEntry, kLogEntryImageNames.data(), kLogEntryImageNames.size(), false);
    FLogEntryDark = TImageCollection::FromResources(logEntry, kLogEntryImageNames.data(), kLogEntryImageNames.size(), true);
    FViewLight = TImageCollection::FromResources(view, kViewImageNames.data(), kViewImageNames.size(), false);
    FViewDark = TImageCollection::FromResources(view, kViewImageNames.data(), kViewImageNames.size(), true);
    for (const TColorSwatch& swatch : kColorSwatches) {
        FColorLight.Add(QString::fromLatin1(swatch.Name), Swatch(swatch.Color, false));
        FColorDark.Add(QString::fromLatin1(swatch.Name), Swatch(swatch.Color, true));
    }
    // Picks the image set for the starting style before any appearance change can arrive.
    ShowImages(appearance.StyleName());
    connect(&appearance, &TAppearanceManager::OnAppearanceChanged, this,
            &TSharedDataModule::AppearanceChanged);
    // Registers only after every collection is built, so SharedDataModule() never returns a
    // half-built module.
    gModule = this;
}

TSharedDataModule::~TSharedDataModule() {
    VL_METHOD();
    if (gModule == this)
        gModule = nullptr;
}

QString TSharedDataModule::FormatTime(const QString& format, varlo::TVlDateTime time) const {
    VL_METHOD();
    return console::FormatTimestamp(format, time);
}

QString TSharedDataModule::FormatTimeFromConfig(varlo::TVlDateTime time) const {
    return console::FormatTimeFromConfig(FConfig.TimeUseSystemDefaults(), FConfig.TimeFormatString(), time);
}

QString TSharedDataModule::FormatTimeDiff(double span) const {
    VL_METHOD();
    return console::FormatTimeDiff(span);
}

void TSharedDataModule::PopupFromCursor(QMenu* menu) {
    VL_METHOD();
    // Only one menu can be pending. A second call before the queued slot runs replaces the first
    // menu, and the later of the two queued calls then finds nothing to open.
    FCurPopupMenu = menu;
    // After the event being handled, as a posted message would.
    QMetaObject::invokeMethod(this, &TSharedDataModule::OpenPendingPopup, Qt::QueuedConnection);
}

void TSharedDataModule::OpenPendingPopup() {
    VL_METHOD();
    // QPointer skips a menu that was deleted after the request was queued.
    QPointer<QMenu> menu = FCurPopupMenu;
    FCurPopupMenu = nullptr;
    if (menu)
        menu->popup(QCursor::pos());
}

void TSharedDataModule::AppearanceChanged(const TAppearanceChangedMessage& message) {
    VL_METHOD();
    ShowImages(message.StyleName);
    Q_EMIT OnImagesChanged();
}

void TSharedDataModule::ShowImages(const QString& styleName) {
    VL_METHOD();
    // Any style other than the light one gets the dark images.
    const bool light = styleName == inhouse::kStyleLight;
    FLogEntryImageList.SetCollection(light ? &FLogEntryLight : &FLogEntryDark);
    FColorImageList.SetCollection(light ? &FColorLight : &FColorDark);
    FViewImageList.SetCollection(light ? &FViewLight : &FViewDark);
}

TSharedDataModule* SharedDataModule() {
    return gModule;
}

} // namespace ui
