// The console's shared data module: the light and dark image sets of log-entry types and
// marker colours, the remembered questions, time formatting and popup menus at the cursor.
//
// Contract: the main window creates one TSharedDataModule after the settings exist and
// frees it at shutdown; SharedDataModule() is that instance (null outside its life). The
// image lists show the light collections exactly while the appearance's style is
// "Windows11 Polar Light", and switch on every appearance-changed message. PopupFromCursor
// opens the menu once the current event has been handled; of several calls before that,
// only the last menu opens. Main thread.
#pragma once

#include "console/SharedQuestionsUnit.h"
#include "varlo/VlTypes.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <utility>
#include <vector>

class QMenu;

namespace console {
class TConfigFile;
}

namespace ui {

class TAppearanceManager;
struct TAppearanceChangedMessage;

// Images by index, each with its name.
class TImageCollection {
public:
    // The drawings of the console's resources ":/ui/<folder>/<name>.svg" (blanks in a name
    // are "-" in the file's), in the light or the dark set. Each is drawn when its icon is
    // first asked for: most of them, and the whole set of the style not shown, never are.
    static TImageCollection FromResources(const QString& folder, const char* const* names, size_t count,
                                          bool dark);
    void Add(const QString& name, const QIcon& icon) { FItems.push_back({name, icon, {}, false}); }
    int Count() const { return int(FItems.size()); }
    QIcon Icon(int index) const {
        if (!Valid(index))
            return {};
        const TItem& item = FItems[size_t(index)];
        if (!item.Drawing.isEmpty())
            Draw(item);
        return item.Icon;
    }
    QString Name(int index) const { return Valid(index) ? FItems[size_t(index)].Name : QString(); }
    int IndexOf(const QString& name) const;

private:
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    struct TItem {
        QString Name;
        mutable QIcon Icon;
        mutable QString Drawing; // the resource not drawn yet, else empty
        bool Dark;
    };
    static void Draw(const TItem& item);
    std::vector<TItem> FItems;
};

// What the views, toolboxes and dialogs draw from: one collection at a time.
class TImageList {
public:
    void SetCollection(const TImageCollection* collection) { FCollection = collection; }
    const TImageCollection* Collection() const { return FCollection; }
    int Count() const { return FCollection ? FCollection->Count() : 0; }
    // An empty icon for -1 and for indexes out of range.
    QIcon Icon(int index) const { return FCollection ? FCollection->Icon(index) : QIcon(); }
    QString Name(int index) const { return FCollection ? FCollection->Name(index) : QString(); }
    // Every icon in index order.
    QList<QIcon> Icons() const;

private:
    const TImageCollection* FCollection = nullptr;
};

// The twelve marker colours in the order of the colour image list.
struct TColorSwatch {
    const char* Name;
    varlo::TVlColor Color; // 0x00BBGGRR
};
extern const std::array<TColorSwatch, 12> kColorSwatches;

// Names of the log-entry images 0 to 36 (27 to 36 the bookmarks 0 to 9).
extern const std::array<const char*, 37> kLogEntryImageNames;
// Names of the view images: a category closed and open, then one per view type in the
// order of console::TViewType (console::ViewTypeImageIndex).
extern const std::array<const char*, 9> kViewImageNames;

// The inks the light drawings use and what the dark set draws in their place. White
// (#FFFFFF) is left as it is: it marks signs on coloured grounds.
extern const std::array<std::pair<const char*, const char*>, 10> kDarkInks;

// Which picture ":/ui/actions/<Picture>.svg" the action of that object name shows.
struct TActionPicture {
    const char* ActionName;
    const char* Picture;
};
extern const std::array<TActionPicture, 46> kActionPictures;

class TSharedDataModule : public QObject {
    Q_OBJECT
public:
    TSharedDataModule(console::TConfigFile& config, TAppearanceManager& appearance,
                      QObject* parent = nullptr);
    ~TSharedDataModule() override;

    bool AskMessage(const QString& text, const QString& name, bool remember) {
        return FQuestions.AskMessage(text, name, remember);
    }
    bool AskForReset() { return FQuestions.AskForReset(); }
    bool AskForResetOnVirtualFileOpen() { return FQuestions.AskForResetOnVirtualFileOpen(); }
    bool ConfirmClearAutoViews() { return FQuestions.ConfirmClearAutoViews(); }
    bool ConfirmClearCurrentView() { return FQuestions.ConfirmClearCurrentView(); }
    bool ConfirmClearLogEntries() { return FQuestions.ConfirmClearLogEntries(); }
    bool ConfirmClearProcessFlow() { return FQuestions.ConfirmClearProcessFlow(); }
    bool ConfirmClearWatches() { return FQuestions.ConfirmClearWatches(); }
    bool ConfirmReset() { return FQuestions.ConfirmReset(); }

    QString FormatTime(const QString& format, varlo::TVlDateTime time) const;
    QString FormatTimeFromConfig(varlo::TVlDateTime time) const;
    QString FormatTimeDiff(double span) const;

    void PopupFromCursor(QMenu* menu);

    // The settings the viewers and toolboxes keep their sections in.
    console::TConfigFile& Config() const { return FConfig; }
    // The appearance whose style picks the collections.
    const TAppearanceManager& Appearance() const { return FAppearance; }

    const TImageCollection& LogEntryCollectionLightTheme() const { return FLogEntryLight; }
    const TImageCollection& LogEntryCollectionDarkTheme() const { return FLogEntryDark; }
    const TImageCollection& ColorCollectionLightTheme() const { return FColorLight; }
    const TImageCollection& ColorCollectionDarkTheme() const { return FColorDark; }
    const TImageCollection& ViewCollectionLightTheme() const { return FViewLight; }
    const TImageCollection& ViewCollectionDarkTheme() const { return FViewDark; }
    const TImageList& LogEntryImageList() const { return FLogEntryImageList; }
    const TImageList& ColorImageList() const { return FColorImageList; }
    // The view tabs' and the categories' images.
    const TImageList& ViewImageList() const { return FViewImageList; }

Q_SIGNALS:
    // After every appearance change, once the lists show the collections of the new style:
    // repaint what shows them.
    void OnImagesChanged();

private:
    void AppearanceChanged(const TAppearanceChangedMessage& message);
    void ShowImages(const QString& styleName);
    void OpenPendingPopup();

    console::TConfigFile& FConfig;
    const TAppearanceManager& FAppearance;
    console::TSharedQuestions FQuestions;
    TImageCollection FLogEntryLight, FLogEntryDark, FColorLight, FColorDark, FViewLight, FViewDark;
    TImageList FLogEntryImageList, FColorImageList, FViewImageList;
    QPointer<QMenu> FCurPopupMenu;
};

TSharedDataModule* SharedDataModule();

// An image of the console's resources (":/ui/<path>.svg") in the light or the dark set.
QIcon LoadThemedIcon(const QString& resourcePath, bool dark);
// A picture of the console's resources (":/ui/<path>.svg") at its own size, drawn for a
// screen of that density; null when there is none.
QPixmap LoadPicture(const QString& resourcePath, qreal devicePixelRatio);

// The picture of the action of that object name ("OpenLogFileAction") in the light or the
// dark set; a null icon for an action without one.
QIcon ActionPicture(const QString& actionObjectName, bool dark);

} // namespace ui
