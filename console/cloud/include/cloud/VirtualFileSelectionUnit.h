// What the cloud browser's selection viewer decides, without its widgets: the access
// keys, the region set, the card layout and its root, the query state of the region,
// App ID and Time selectors, the filter chips, the sort headers and the paging, the
// REST queries that follow every change, and the status texts. The viewer widget shows
// this state and forwards the user's actions; it is told what changed through
// OnChange with a set of TSelectionChange flags.
//
// Main thread only. Requests overlap: of the pages and of the App ID lists only the answer
// to the newest query is applied, so a slow region never fills the cards of the next one.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/CloudIntegrationRegionsUnit.h"
#include "cloud/CloudIntegrationRestUnit.h"
#include "cloud/VirtualFileFiltersUnit.h"
#include "cloud/VirtualFileLayoutUnit.h"

namespace cloud {

enum TSelectionChange : uint32_t {
    scRegions = 1,    // the region entries or the shown region
    scAppIds = 2,     // the App ID entries
    scSelectors = 4,  // App ID and Time went back to their first entries
    scLayout = 8,     // a new layout root (cards, header strip and colours anew)
    scPage = 16,      // a page of files arrived (cards rebuilt, paging bar)
    scStatus = 32,    // the status line
    scChips = 64,     // the filter strip
    scKeys = 128,     // the access keys (and the key-status hint)
    scUnmark = 256,   // hover and selection marks go
    scSort = 512,     // a sort header's state
    scLoading = 1024, // a regions or files request went out or came back (Loading())
    scMode = 2048,    // the drawer changed between cards and grid
};

inline const QString kAllAppIds = QStringLiteral("All app IDs");

class TVirtualFileSelectionController {
public:
    TVirtualFileSelectionController();
    ~TVirtualFileSelectionController();
    TVirtualFileSelectionController(const TVirtualFileSelectionController&) = delete;
    TVirtualFileSelectionController& operator=(const TVirtualFileSelectionController&) = delete;

    // Settings of the host window.
    const QUrl& RegionsURL() const { return FRegionsURL; }
    void SetRegionsURL(const QUrl& value) { FRegionsURL = value; }
    const QString& AccessWriteKey() const { return FWriteKey; }
    void SetAccessWriteKey(const QString& value) { FWriteKey = value; }
    const QString& AccessReadKey() const { return FReadKey; }
    void SetAccessReadKey(const QString& value) { FReadKey = value; }
    const QString& DefaultRegionName() const { return FDefaultRegionName; }
    void SetDefaultRegionName(const QString& value) { FDefaultRegionName = value; }
    int32_t MaximumCharsInCaption() const { return FMaxChars; }
    void SetMaximumCharsInCaption(int32_t value) { FMaxChars = value; }
    TConfigIniLocation ConfigIniLocation() const { return FConfigIniLocation; }
    void SetConfigIniLocation(TConfigIniLocation value) { FConfigIniLocation = value; }
    const QString& ConfigIniFileLocation() const { return FConfigIniFileLocation; }
    void SetConfigIniFileLocation(const QString& value) { FConfigIniFileLocation = value; }
    const QString& ConfigIniResourceName() const { return FConfigIniResourceName; }
    void SetConfigIniResourceName(const QString& value) { FConfigIniResourceName = value; }
    bool LogToFile() const;
    void SetLogToFile(bool value);
    // The clock of the Time selector (the local time with its zone).
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    TCloudIntegrationRegions& Regions() { return FRegions; }
    TCloudIntegrationRestDataModule& Rest() { return FRest; }
    // The layout root (nullptr before the first layout load) and its card height.
    TVirtualFileViewer* Root() const { return FRoot.get(); }
    int32_t CardHeight() const { return FCardHeight; }
    TVirtualFileDataSet* DataSet() const { return FRoot ? &FRoot->DataSet() : nullptr; }
    const TVirtualFileFilterChips& Chips() const { return FChips; }

    // The selectors as the viewer shows them.
    const QStringList& RegionEntries() const { return FRegionEntries; }
    int RegionIndex() const { return FRegionIndex; }
    const QStringList& AppIdEntries() const { return FAppIdEntries; }
    int AppIdIndex() const { return FAppIdIndex; }
    int TimeIndex() const { return FTimeIndex; }
    const QString& ActiveRegion() const { return FActiveRegion; }
    const QString& ActiveAppId() const { return FActiveAppId; }
    const QString& ActiveTime() const { return FActiveTime; }
    const std::optional<int64_t>& MinTimestamp() const { return FMinTimestamp; }
    const std::optional<int64_t>& MaxTimestamp() const { return FMaxTimestamp; }
    int32_t PageNumberToGetFromRestApi() const { return FPageNumberToGetFromRestApi; }
    bool Updating() const { return FUpdating; }
    // While a regions or virtual-files answer is awaited: what the cards show may be about
    // to change.
    bool Loading() const { return FPendingLoads > 0; }
    // Cards or the data-aware grid; every layout load picks cards.
    TViewerMode Mode() const { return FMode; }
    void SetMode(TViewerMode mode);
    const QString& StatusText() const { return FStatusText; }
    // The hint beside the keys button: asks for the keys while either is empty.
    QString KeyStatusText() const;
    TPagingBar PagingBar() const;

    // Clears the region set and asks for the regions document; the layout loads after
    // the answer, whatever it was.
    void RequestRegions();
    // Loads the layout from its source, then refills the region entries and selects one.
    void LoadConfig();
    void RequestApplicationIds();
    // The refresh action: a virtual-files query unless a page is being loaded.
    void Refresh();

    // The user's actions.
    void RegionComboChange(const QString& text);
    void AppIdComboChange(int index);
    void TimeComboChange(int index);
    void PagingButton(TPagingButton button);
    // A double click on a framed item: adds a chip (false when one with that text exists).
    bool AddChip(TVirtualFileItem& item, const QString& text, const QString& truncatedText, int32_t height);
    void RemoveChip(int index);
    // The reset link; false when nothing was to reset.
    bool ResetFilters();
    void SortHeaderClick(TVirtualFileItem& item);
    // The keys dialog was confirmed with these keys; false when neither changed.
    bool AccessKeysConfirmed(const QString& writeKey, const QString& readKey);
    // A double click on card record (0-based) at a layout item (nullptr: outside the
    // items): a framed item adds a chip, anything else positions the data set on the
    // record and fires OnViewerCardDoubleClick. height is the clicked item's height.
    void CardDoubleClick(int record, TVirtualFileItem* item, int32_t height = 0);
    // A click on card record (0-based) at a layout item (nullptr: outside the items):
    // positions the data set on the record and fires OnViewerItemSelected with the card's
    // first layout item and the clicked one.
    void CardClick(int record, TVirtualFileItem* item);
    // The first item of the layout's first row that has one (nullptr without items).
    TVirtualFileItem* FirstLayoutItem() const;
    // The "Id" of the data set's current record.
    QString CurrentFileId() const;

    void SetOnChange(std::function<void(uint32_t)> handler) { FOnChange = std::move(handler); }
    void SetOnCloudRequestError(std::function<void(const QString&)> handler) { FOnCloudRequestError = std::move(handler); }
    void SetOnViewerCardDoubleClick(std::function<void(TVirtualFileItem*)> handler) {
        FOnViewerCardDoubleClick = std::move(handler);
    }
    using TItemSelected = std::function<void(TVirtualFileItem* firstItem, TVirtualFileItem* clickedItem)>;
    void SetOnViewerItemSelected(TItemSelected handler) { FOnViewerItemSelected = std::move(handler); }
    void SetOnViewerAccessKeysChanged(std::function<void(const QString&, const QString&)> handler) {
        FOnViewerAccessKeysChanged = std::move(handler);
    }

private:
    void RequestVirtualFiles();
    void ReportRestError(const QString& text);
    void SelectRegionAfterLayout();
    void LoadStarted();
    void LoadEnded();
    void Changed(uint32_t what) {
        if (FOnChange) FOnChange(what);
    }
    // Answers check this: a controller gone by then is not touched.
    std::function<bool()> AliveCheck() const;

    TCloudIntegrationRestDataModule FRest;
    TCloudIntegrationRegions FRegions;
    QUrl FRegionsURL;
    QString FWriteKey, FReadKey, FDefaultRegionName;
    int32_t FMaxChars = 200;
    TConfigIniLocation FConfigIniLocation = resource;
    QString FConfigIniFileLocation;
    QString FConfigIniResourceName = QStringLiteral("cbconfig");
    std::function<QDateTime()> FClock;

    std::unique_ptr<TVirtualFileViewer> FRoot;
    int32_t FCardHeight = 0;
    bool FHeadersBuilt = false;
    TVirtualFileFilterChips FChips;

    QStringList FRegionEntries, FAppIdEntries;
    int FRegionIndex = -1, FAppIdIndex = -1, FTimeIndex = 0;
    QString FActiveRegion, FActiveAppId, FActiveTime;
    std::optional<int64_t> FMinTimestamp, FMaxTimestamp;
    int32_t FPageNumberToGetFromRestApi = 1;
    bool FUpdating = false;
    int FPendingLoads = 0;
    // Serial numbers of the newest virtual-files and applications queries.
    int64_t FFilesQuery = 0, FAppIdsQuery = 0;
    TViewerMode FMode = vmCard;
    QString FStatusText;

    std::function<void(uint32_t)> FOnChange;
    std::function<void(const QString&)> FOnCloudRequestError;
    std::function<void(TVirtualFileItem*)> FOnViewerCardDoubleClick;
    TItemSelected FOnViewerItemSelected;
    std::function<void(const QString&, const QString&)> FOnViewerAccessKeysChanged;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

} // namespace cloud
