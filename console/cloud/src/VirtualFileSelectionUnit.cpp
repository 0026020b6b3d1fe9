/*
 * Keeps the virtual file viewer's selection state: region, application id, time range, chips, sort
 * order and page. Most changes reset to page 1 and request files again through the REST client.
 * Every asynchronous callback first checks a weak reference, so it does nothing once the
 * controller is gone. File and app-id replies also carry a query number, so only the latest reply
 * is applied. Changes are reported through Changed with flag bits naming what changed.
 * RequestRegions leads to LoadConfig, which calls SelectRegionAfterLayout, which picks a region
 * and starts the first requests.
 */
#include "cloud/VirtualFileSelectionUnit.h"

#include <exception>

#include "cloud/CloudHelpersUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileSelection");

namespace cloud {

TVirtualFileSelectionController::TVirtualFileSelectionController()
    : FClock([] { return QDateTime::currentDateTime(); }) {
    VL_METHOD();
    // value(0) gives an empty text if the list is empty.
    FActiveTime = TimeSelectorEntries().value(0);
}

TVirtualFileSelectionController::~TVirtualFileSelectionController() = default;

bool TVirtualFileSelectionController::LogToFile() const {
    VL_METHOD();
    return VirtualFileLogger().LogToFile();
}
void TVirtualFileSelectionController::SetLogToFile(bool value) {
    VL_METHOD();
    VirtualFileLogger().SetLogToFile(value);
}

std::function<bool()> TVirtualFileSelectionController::AliveCheck() const {
    VL_METHOD();
    // The callback holds only a weak reference to FAlive, so it returns false once FAlive has been
    // released.
    return [alive = std::weak_ptr<int>(FAlive)] { return !alive.expired(); };
}

QString TVirtualFileSelectionController::KeyStatusText() const {
    VL_METHOD();
    if (FWriteKey.isEmpty() || FReadKey.isEmpty())
        return QStringLiteral("Set your access keys to see the logs stored in the cloud");
    return {};
}

TPagingBar TVirtualFileSelectionController::PagingBar() const {
    VL_METHOD();
    if (!FRoot) return cloud::PagingBar(TVirtualFileViewer());
    return cloud::PagingBar(*FRoot);
}

void TVirtualFileSelectionController::LoadStarted() {
    VL_METHOD();
    // Only the 0→1 change in the count signals scLoading here, and only the 1→0 change in
    // LoadEnded. Overlapping requests therefore show as one busy period.
    if (++FPendingLoads == 1)
        Changed(scLoading);
}

void TVirtualFileSelectionController::LoadEnded() {
    VL_METHOD();
    // The > 0 guard keeps an extra LoadEnded from driving the count below zero.
    if (FPendingLoads > 0 && --FPendingLoads == 0)
        Changed(scLoading);
}

void TVirtualFileSelectionController::SetMode(TViewerMode mode) {
    VL_METHOD();
    if (mode == FMode)
        return;
    FMode = mode;
    Changed(scMode | scLayout);
}

void TVirtualFileSelectionController::RequestRegions() {
    VL_METHOD();
    const auto alive = AliveCheck();
    LoadStarted();
    // Both outcomes go on to LoadConfig, so a failed region request still loads a layout, with
    // regions taken from the file.
    FRest.RequestRegions(
        FRegionsURL, FRegions,
        [this, alive] {
            if (!alive()) return;
            FStatusText.clear();
            Changed(scStatus);
            LoadEnded();
            LoadConfig();
        },
        [this, alive](const QString& error) {
            if (!alive()) return;
            LoadEnded();
            ReportRestError(error);
            LoadConfig();
        });
}

void TVirtualFileSelectionController::LoadConfig() {
    VL_METHOD();
    try {
        // If loading throws, the error is logged and FRoot becomes an empty viewer, so FRoot is
        // non-null afterward. In that case FCardHeight keeps its previous value.
        TVirtualFileLayout layout = cloud::LoadConfig(FConfigIniLocation, FConfigIniFileLocation, &FRegions,
                                                      FConfigIniResourceName);
        FRoot = std::move(layout.Root);
        FCardHeight = layout.RowHeight;
    } catch (const std::exception& e) {
        VirtualFileLogger().Log(QString::fromUtf8(e.what()));
        FRoot = std::make_unique<TVirtualFileViewer>();
    }
    // OrderParameters sees false until a page has been applied to this new layout.
    FHeadersBuilt = false;
    // Whatever the file's Mode says, a loaded layout shows cards.
    uint32_t what = scLayout;
    if (FMode != vmCard)
        what |= scMode;
    FMode = vmCard;
    Changed(what);
    SelectRegionAfterLayout();
}

void TVirtualFileSelectionController::SelectRegionAfterLayout() {
    VL_METHOD();
    FRegionEntries = FRegions.RegionNames();
    // Index 0 is used unless FDefaultRegionName is in the list. The default name is passed to
    // SelectRegion even when it is not listed.
    FRegionIndex = FRegionEntries.isEmpty() ? -1 : 0;
    if (!FDefaultRegionName.isEmpty()) {
        FRegions.SelectRegion(FDefaultRegionName);
        const int index = static_cast<int>(FRegionEntries.indexOf(FDefaultRegionName));
        if (index >= 0) FRegionIndex = index;
    } else if (!FRegionEntries.isEmpty()) {
        FRegions.SelectRegion(FRegionEntries.first());
    }
    Changed(scRegions);
    // value(-1) gives an empty text when there are no regions. If the text equals FActiveRegion,
    // RegionComboChange does nothing.
    RegionComboChange(FRegionEntries.value(FRegionIndex));
}

void TVirtualFileSelectionController::RequestApplicationIds() {
    VL_METHOD();
    const TCloudIntegrationRegion* region = FRegions.GetCurrentRegion();
    if (!region) {
        VirtualFileLogger().Log(QStringLiteral("Region undefined"));
        return;
    }
    const auto alive = AliveCheck();
    // Each call bumps FAppIdsQuery, so a reply from an earlier call is dropped.
    const int64_t query = ++FAppIdsQuery;
    FRest.RequestApplicationIds(
        region->RestApiRootUrl(), FWriteKey, FReadKey,
        [this, alive, query](const QStringList& ids) {
            if (!alive() || query != FAppIdsQuery)
                return;
            // kAllAppIds always sits at index 0, which RequestVirtualFiles treats as no app-id
            // filter.
            FAppIdEntries = QStringList{kAllAppIds} + ids;
            FAppIdIndex = 0;
            FActiveAppId = kAllAppIds;
            Changed(scAppIds);
        },
        [this, alive, query](const QString& error) {
            if (alive() && query == FAppIdsQuery)
                VirtualFileLogger().Log(error);
        });
}

void TVirtualFileSelectionController::Refresh() {
    VL_METHOD();
    // Nothing is requested while FUpdating is set, that is, while a fetched page is being applied.
    if (!FUpdating) RequestVirtualFiles();
}

void TVirtualFileSelectionController::RequestVirtualFiles() {
    VL_METHOD();
    // Whatever an older query brings back is stale from here on, even if this one is
    // never sent.
    const int64_t generation = ++FFilesQuery;
    Changed(scUnmark);
    const TCloudIntegrationRegion* region = FRegions.GetCurrentRegion();
    if (!region) {
        VirtualFileLogger().Log(QStringLiteral("Region undefined"));
        return;
    }
    if (!FRoot) return; // no layout yet: no page size to ask with
    TVirtualFilesQuery query;
    // Building the query can throw. The error is then logged and no request is sent, but older
    // replies are already stale.
    try {
        query.Page = FPageNumberToGetFromRestApi;
        query.Size = FRoot->PageSize;
        if (FAppIdIndex > 0) query.AppId = FAppIdEntries.value(FAppIdIndex);
        query.MinTimestamp = FMinTimestamp;
        query.MaxTimestamp = FMaxTimestamp;
        query.ChipParameters = FChips.Parameters();
        query.Orders = OrderParameters(*FRoot, FHeadersBuilt);
    } catch (const std::exception& e) {
        VirtualFileLogger().Log(QString::fromUtf8(e.what()));
        return;
    }
    const auto alive = AliveCheck();
    LoadStarted();
    FRest.RequestVirtualFiles(
        region->RestApiRootUrl(), FWriteKey, FReadKey, query,
        [this, alive, generation](const TVirtualFilesPage& page) {
            if (!alive())
                return;
            // LoadEnded runs for every reply, stale ones included, so the loading count stays
            // balanced. Only the result of a stale reply is dropped.
            LoadEnded();
            if (!FRoot || generation != FFilesQuery)
                return;
            FStatusText.clear();
            FUpdating = true;
            ApplyVirtualFilesPage(*FRoot, page);
            FHeadersBuilt = true;
            FUpdating = false;
            Changed(scPage | scStatus);
        },
        [this, alive, generation](const QString& error) {
            if (!alive())
                return;
            LoadEnded();
            if (generation != FFilesQuery)
                return;
            Changed(scUnmark);
            ReportRestError(error);
        });
}

// The status text, the log and the optional callback all receive the same message.
void TVirtualFileSelectionController::ReportRestError(const QString& text) {
    VL_METHOD();
    FStatusText = text;
    VirtualFileLogger().Log(text);
    Changed(scStatus);
    if (FOnCloudRequestError) FOnCloudRequestError(text);
}

void TVirtualFileSelectionController::RegionComboChange(const QString& text) {
    VL_METHOD();
    // Picking the active region again does nothing. Otherwise app ids are requested again and
    // files are fetched from page 1.
    if (text == FActiveRegion) return;
    FActiveRegion = text;
    FRegionIndex = static_cast<int>(FRegionEntries.indexOf(text));
    FRegions.SelectRegion(text);
    RequestApplicationIds();
    FPageNumberToGetFromRestApi = 1;
    Refresh();
}

void TVirtualFileSelectionController::AppIdComboChange(int index) {
    VL_METHOD();
    const QString text = FAppIdEntries.value(index);
    FAppIdIndex = index;
    // FAppIdIndex is stored before the comparison, so another index with the same text updates it
    // without sending a request.
    if (text == FActiveAppId) return;
    FActiveAppId = text;
    FPageNumberToGetFromRestApi = 1;
    Refresh();
}

void TVirtualFileSelectionController::TimeComboChange(int index) {
    VL_METHOD();
    const QString text = TimeSelectorEntries().value(index);
    FTimeIndex = index;
    if (text == FActiveTime) return;
    FActiveTime = text;
    // The range is fixed at the moment of the change. Later Refresh calls reuse it without
    // consulting FClock again.
    const TTimeRange range = TimeRangeForIndex(index, FClock());
    FMinTimestamp = range.Min;
    FMaxTimestamp = range.Max;
    FPageNumberToGetFromRestApi = 1;
    Refresh();
}

void TVirtualFileSelectionController::PagingButton(TPagingButton button) {
    VL_METHOD();
    if (!FRoot) return;
    bool changed = false;
    const int32_t page = PageAfterButton(*FRoot, button, changed);
    // No request is sent when the page did not move, for example pbPrevious on page 1.
    if (!changed) return;
    FPageNumberToGetFromRestApi = page;
    Refresh();
}

bool TVirtualFileSelectionController::AddChip(TVirtualFileItem& item, const QString& text,
                                              const QString& truncatedText, int32_t height) {
    VL_METHOD();
    // A chip that Add rejects changes nothing and sends nothing.
    if (!FChips.Add(item, text, truncatedText, height)) return false;
    Changed(scChips);
    FPageNumberToGetFromRestApi = 1;
    Refresh();
    return true;
}

void TVirtualFileSelectionController::RemoveChip(int index) {
    VL_METHOD();
    if (index < 0 || index >= FChips.Count()) return;
    FChips.Remove(index);
    Changed(scChips);
    FPageNumberToGetFromRestApi = 1;
    Refresh();
}

bool TVirtualFileSelectionController::ResetFilters() {
    VL_METHOD();
    // When ResetChangesFilters reports nothing to reset, no filter is cleared and no request is
    // sent.
    if (!ResetChangesFilters(FAppIdIndex, FTimeIndex, FChips.Count())) return false;
    FChips.Clear();
    // The index becomes -1 when no app ids are loaded.
    FAppIdIndex = FAppIdEntries.isEmpty() ? -1 : 0;
    FTimeIndex = 0;
    FActiveAppId.clear();
    FActiveTime.clear();
    FMinTimestamp.reset();
    FMaxTimestamp.reset();
    Changed(scChips | scSelectors);
    FPageNumberToGetFromRestApi = 1;
    Refresh();
    return true;
}

void TVirtualFileSelectionController::SortHeaderClick(TVirtualFileItem& item) {
    VL_METHOD();
    item.SortDirection = NextSortDirection(item.SortDirection);
    Changed(scSort);
    FPageNumberToGetFromRestApi = 1;
    Refresh();
}

bool TVirtualFileSelectionController::AccessKeysConfirmed(const QString& writeKey, const QString& readKey) {
    VL_METHOD();
    // With the same keys there is no reset and no request, and the callback fires only on an
    // actual change.
    if (writeKey == FWriteKey && readKey == FReadKey) return false;
    FWriteKey = writeKey;
    FReadKey = readKey;
    Changed(scKeys);
    // ResetFilters calls Refresh itself when it clears anything, so a second request may follow.
    // The later generation makes the earlier reply stale.
    ResetFilters();
    RequestApplicationIds();
    Refresh();
    if (FOnViewerAccessKeysChanged) FOnViewerAccessKeysChanged(FWriteKey, FReadKey);
    return true;
}

void TVirtualFileSelectionController::CardDoubleClick(int record, TVirtualFileItem* item, int32_t height) {
    VL_METHOD();
    TVirtualFileDataSet* data = DataSet();
    // The dataset is moved to the record first, because item texts come from its current record.
    if (!data || !data->MoveTo(record)) return;
    // Items with a non-default look become filter chips; the others go to the double-click
    // callback.
    if (item && item->ItemLook != vfilDefault) {
        AddChip(*item, item->GetText(), item->GetTruncatedText(FMaxChars), height);
        return;
    }
    if (FOnViewerCardDoubleClick) FOnViewerCardDoubleClick(item);
}

void TVirtualFileSelectionController::CardClick(int record, TVirtualFileItem* item) {
    VL_METHOD();
    TVirtualFileDataSet* data = DataSet();
    if (!data || !data->MoveTo(record))
        return;
    if (FOnViewerItemSelected)
        FOnViewerItemSelected(FirstLayoutItem(), item);
}

TVirtualFileItem* TVirtualFileSelectionController::FirstLayoutItem() const {
    VL_METHOD();
    if (!FRoot)
        return nullptr;
    // Scans columns, then rows, and returns item 0 of the first row that has any items. The
    // indices stay in range, so GetColumn and GetRow return children here.
    for (int c = 0; c < FRoot->ColumnCount(); ++c)
        for (int r = 0; r < FRoot->GetColumn(c)->RowCount(); ++r)
            if (TVirtualFileItem* item = FRoot->GetColumn(c)->GetRow(r)->GetItem(0))
                return item;
    return nullptr;
}

QString TVirtualFileSelectionController::CurrentFileId() const {
    VL_METHOD();
    const TVirtualFileDataSet* data = DataSet();
    return data ? data->FieldText(QStringLiteral("Id")) : QString();
}

} // namespace cloud
