/*
 * Drives a TVirtualFileSelectionController against a TFakeCloudService and checks the file queries
 * the fake records, the paging bar, chips, callbacks and loading state. The fixture sets the keys
 * and callbacks before any request, so every header and notification from the first request on is
 * captured. Start requests the regions and waits until the layout, the application list and the
 * first page have all arrived. QueryAfter wraps a single action and returns the file query that
 * action caused, so a test can read that query's parameters directly.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include "CloudTestSupport.h"
#include "cloud/VirtualFileSelectionUnit.h"

using namespace cloud;
using namespace cloud_test;

namespace {

struct TSelection : ::testing::Test {
    void SetUp() override {
        EnsureApplication();
        viewer.SetRegionsURL(service.RegionsUrl());
        viewer.SetAccessWriteKey("W");
        viewer.SetAccessReadKey("R");
        // Change flags are OR-ed in, so a test sees every flag raised since it last set changes to
        // 0.
        viewer.SetOnChange([this](uint32_t what) { changes |= what; });
        // Messages are kept in arrival order; tests compare the whole list, so a duplicate report
        // would fail them.
        viewer.SetOnCloudRequestError([this](const QString& message) { errors << message; });
    }
    // Regions, layout, applications and the first page.
    void Start() {
        viewer.RequestRegions();
        // Three app entries are the all-apps entry plus the two applications. An ASSERT failure
        // here returns only from Start, not from the calling test.
        ASSERT_TRUE(PumpUntil([&] { return service.FileQueries().size() == 1 && viewer.Root() &&
                                           viewer.DataSet()->RecordCount() > 0 && viewer.AppIdEntries().size() == 3; }));
    }
    // Runs the action and waits for the query it sends.
    QUrlQuery QueryAfter(const std::function<void()>& action) {
        // Taking the count first lets the wait demand exactly one new query from this action.
        const size_t before = service.FileQueries().size();
        // Zeroed so that an scPage seen afterwards comes from this action's answer, not from an
        // earlier page.
        changes = 0;
        action();
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and
        // this one returns a query.
        EXPECT_TRUE(PumpUntil([&] { return service.FileQueries().size() == before + 1 && (changes & scPage); }));
        return service.FileQueries().back();
    }
    TVirtualFileItem* Item(int column, int row, int item) {
        // Addresses the layout tree by column, row and item index, with no bounds checks of its
        // own.
        return viewer.Root()->GetColumn(column)->GetRow(row)->GetItem(item);
    }
    TFakeCloudService service;
    TVirtualFileSelectionController viewer;
    uint32_t changes = 0;
    QStringList errors;
};

} // namespace

TEST_F(TSelection, StartsWithTheRegionsTheShippedLayoutAndTheFirstPage) {
    Start();
    EXPECT_EQ(viewer.RegionEntries(), QStringList{"eu"});
    EXPECT_EQ(viewer.Regions().CurrentRegionName(), "eu");
    EXPECT_EQ(viewer.AppIdEntries(), (QStringList{kAllAppIds, "orders", "billing"}));
    EXPECT_EQ(viewer.CardHeight(), 80);
    const QUrlQuery first = service.FileQueries()[0];
    EXPECT_EQ(first.queryItemValue("page"), "1");
    // With a page size of 8 and the 20 sample files, the pages hold 8, 8 and 4 records, which
    // gives "1 of 3" below and 4 records on the last page.
    EXPECT_EQ(first.queryItemValue("size"), "8");
    // Before the header strip exists, one descending order per column.
    EXPECT_EQ(first.allQueryItemValues("order"), (QStringList{"DESC", "DESC", "DESC"}));
    EXPECT_FALSE(first.hasQueryItem("app-id"));
    EXPECT_EQ(viewer.DataSet()->RecordCount(), 8);
    EXPECT_EQ(viewer.PagingBar().FileCount, "20 files found");
    EXPECT_EQ(viewer.PagingBar().CurrentPage, "1 of 3");
    EXPECT_TRUE(errors.isEmpty());
    const auto headers = service.Seen().Headers;
    // The read key set in SetUp must appear as a request header.
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Varlo-Read-Key: R"), headers.end());
}

TEST_F(TSelection, PagingAsksForThePageAndStopsAtTheEnds) {
    Start();
    // Page 1 held rows 1 to 8, so the first record of page 2 has RowId 9.
    EXPECT_EQ(QueryAfter([&] { viewer.PagingButton(pbNext); }).queryItemValue("page"), "2");
    EXPECT_EQ(viewer.DataSet()->FieldText("RowId"), "9");
    EXPECT_EQ(QueryAfter([&] { viewer.PagingButton(pbLast); }).queryItemValue("page"), "3");
    EXPECT_EQ(viewer.DataSet()->RecordCount(), 4);
    const TPagingBar bar = viewer.PagingBar();
    EXPECT_TRUE(bar.FirstEnabled && bar.PriorEnabled);
    EXPECT_FALSE(bar.NextEnabled || bar.LastEnabled);
    const size_t sent = service.FileQueries().size();
    viewer.PagingButton(pbNext); // on the last page: nothing is sent
    viewer.PagingButton(pbLast);
    // Next and Last on the final page leave the requested page at 3.
    EXPECT_EQ(viewer.PageNumberToGetFromRestApi(), 3);
    EXPECT_EQ(QueryAfter([&] { viewer.PagingButton(pbFirst); }).queryItemValue("page"), "1");
    // Only the query from pbFirst has been added since sent was taken.
    EXPECT_EQ(service.FileQueries().size(), sent + 1);
}

TEST_F(TSelection, SelectorsAndChipsNarrowTheQueryAndResetClearsThem) {
    Start();
    // Moving to page 2 first lets the app filter's query show the reset to page 1.
    QueryAfter([&] { viewer.PagingButton(pbNext); });
    // Index 1 is "orders" because index 0 holds kAllAppIds.
    const QUrlQuery app = QueryAfter([&] { viewer.AppIdComboChange(1); });
    EXPECT_EQ(app.queryItemValue("app-id"), "orders");
    EXPECT_EQ(app.queryItemValue("page"), "1"); // a new filter starts at page 1

    // The clock is fixed at 12:00 on 2024-03-10 at UTC+2. Time index 2 then spans the previous
    // local day: 1709935200 (local midnight of the 9th) to 1710021600, exactly 86400 seconds
    // apart.
    viewer.SetClock([] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0), QTimeZone(7200)); });
    const QUrlQuery yesterday = QueryAfter([&] { viewer.TimeComboChange(2); });
    EXPECT_EQ(yesterday.queryItemValue("min-timestamp"), "1709935200"); // 2024-03-08T22:00:00Z
    EXPECT_EQ(yesterday.queryItemValue("max-timestamp"), "1710021600");

    // Label tags of slots 1 and 2 of the first card, double-clicked: two chips.
    QUrlQuery chips = QueryAfter([&] { viewer.CardDoubleClick(0, Item(0, 1, 0), 23); });
    QueryAfter([&] { viewer.CardDoubleClick(0, Item(0, 1, 1), 23); });
    // Re-read the last query, because chips still holds the query sent for the first chip only.
    chips = service.FileQueries().back();
    EXPECT_EQ(viewer.Chips().Count(), 2);
    EXPECT_EQ(viewer.Chips().Chip(0).Height, 24);
    EXPECT_EQ(chips.queryItemValue("env"), "prod");
    EXPECT_EQ(chips.queryItemValue("team"), "core");
    // The labels' parameters come after app-id and the time range.
    const QStringList names = [&] {
        QStringList list;
        // Names are collected in query order so that their positions can be compared.
        for (const auto& [name, value] : chips.queryItems()) list << name;
        return list;
    }();
    EXPECT_LT(names.indexOf("max-timestamp"), names.indexOf("env"));
    EXPECT_LT(names.indexOf("env"), names.indexOf("team"));
    // The same tag again adds nothing and sends nothing.
    const size_t sent = service.FileQueries().size();
    // The tag of slot 1 again: the chip count and the query count must both stay unchanged.
    viewer.CardDoubleClick(0, Item(0, 1, 0), 23);
    EXPECT_EQ(viewer.Chips().Count(), 2);
    EXPECT_EQ(service.FileQueries().size(), sent);

    // ResetFilters returns true when it cleared something, and it sends a new query.
    const QUrlQuery reset = QueryAfter([&] { EXPECT_TRUE(viewer.ResetFilters()); });
    EXPECT_FALSE(reset.hasQueryItem("app-id") || reset.hasQueryItem("env") || reset.hasQueryItem("min-timestamp"));
    EXPECT_EQ(viewer.AppIdIndex(), 0);
    EXPECT_EQ(viewer.TimeIndex(), 0);
    EXPECT_FALSE(viewer.ResetFilters()); // nothing left to reset: no query
    // Counting from sent, only the reset's query was added; the second reset sent nothing.
    EXPECT_EQ(service.FileQueries().size(), sent + 1);
}

TEST_F(TSelection, SortHeadersCycleAscendingDescendingAscending) {
    Start();
    // This item is the timestamp column header.
    TVirtualFileItem* timestamp = Item(1, 0, 0); // the shipped layout sorts it descending
    // Once the header strip exists, only one order value is sent, unlike the three in the first
    // query.
    EXPECT_EQ(QueryAfter([&] { viewer.Refresh(); }).allQueryItemValues("order"), QStringList{"DESC"});
    // Clearing the direction makes the clicks start from undefined: ASC, then DESC, then ASC
    // again.
    timestamp->SortDirection = sdUndefined;
    EXPECT_EQ(QueryAfter([&] { viewer.SortHeaderClick(*timestamp); }).allQueryItemValues("order"), QStringList{"ASC"});
    EXPECT_EQ(QueryAfter([&] { viewer.SortHeaderClick(*timestamp); }).allQueryItemValues("order"), QStringList{"DESC"});
    EXPECT_EQ(QueryAfter([&] { viewer.SortHeaderClick(*timestamp); }).allQueryItemValues("order"), QStringList{"ASC"});
}

TEST_F(TSelection, ARefusedRegionsDocumentIsReportedAndTheLayoutStillLoads) {
    struct TCase {
        QByteArray Response;
        QString Shown;
    };
    // A body that is not JSON is shown as the status code and reason text; a JSON body with a
    // message is shown as that message.
    const TCase cases[] = {
        {Response("503 Service Unavailable", "busy"), "StatusCode: 503, Text: Service Unavailable"},
        {Response("503 Service Unavailable", R"({"message":"Down for maintenance"})"), "Down for maintenance"},
    };
    for (const TCase& c : cases) {
        service.SetRegionsResponse(c.Response);
        errors.clear();
        viewer.RequestRegions();
        // Waits for both the error and a layout change, because the layout must still load after
        // the regions fail.
        ASSERT_TRUE(PumpUntil([&] { return !errors.isEmpty() && (changes & scLayout); }));
        EXPECT_EQ(errors, QStringList{c.Shown});
        EXPECT_EQ(viewer.StatusText(), c.Shown);
        ASSERT_NE(viewer.Root(), nullptr);
        EXPECT_EQ(viewer.Root()->ColumnCount(), 3);
        // A refused regions document yields no region entries.
        EXPECT_TRUE(viewer.RegionEntries().isEmpty());
    }
    // Pending events run first, so that any query the viewer might still send would be recorded
    // before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.FileQueries().empty()) << "no region: no query";
    EXPECT_EQ(service.ApplicationRequests(), 0u);
}

TEST_F(TSelection, AFailedPageKeepsTheCardsAndShowsTheServicesMessage) {
    Start();
    // Every file query from now on is answered with a 403.
    service.SetFilesResponse([](const QUrlQuery&) { return Response("403 Forbidden", R"({"message":"Invalid read key"})"); });
    changes = 0;
    viewer.PagingButton(pbNext);
    ASSERT_TRUE(PumpUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{"Invalid read key"});
    EXPECT_EQ(viewer.StatusText(), "Invalid read key");
    // A failed page raises scUnmark, while the dataset keeps the previous page.
    EXPECT_TRUE(changes & scUnmark);
    EXPECT_EQ(viewer.DataSet()->RecordCount(), 8); // the previous cards stay
}

TEST_F(TSelection, ChangedKeysAskForTheAppsAndAPageWithTheNewKeys) {
    Start();
    QStringList told;
    viewer.SetOnViewerAccessKeysChanged([&](const QString& w, const QString& r) { told << w << r; });
    const size_t apps = service.ApplicationRequests();
    const size_t files = service.FileQueries().size();
    // Keys equal to the current ones return false and do not call the callback.
    EXPECT_FALSE(viewer.AccessKeysConfirmed("W", "R")); // unchanged: nothing happens
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(viewer.AccessKeysConfirmed("W2", "R2"));
    EXPECT_EQ(told, (QStringList{"W2", "R2"}));
    // New keys cause one application request and one file query, both carrying the new keys.
    ASSERT_TRUE(PumpUntil([&] { return service.ApplicationRequests() == apps + 1 && service.FileQueries().size() == files + 1; }));
    const auto headers = service.Seen().Headers;
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Varlo-Read-Key: R2"), headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Varlo-Write-Key: W2"), headers.end());
    // With both keys set the key status is empty; clearing the read key makes it non-empty.
    EXPECT_EQ(viewer.KeyStatusText(), "");
    viewer.SetAccessReadKey("");
    EXPECT_FALSE(viewer.KeyStatusText().isEmpty());
}

TEST_F(TSelection, ADoubleClickOutsideAFramedItemOpensThatCardsFile) {
    Start();
    QStringList opened;
    // CurrentFileId is read inside the callback, so it records which record the dataset was
    // positioned on.
    viewer.SetOnViewerCardDoubleClick([&](TVirtualFileItem*) { opened << viewer.CurrentFileId(); });
    viewer.CardDoubleClick(2, Item(1, 0, 0)); // the timestamp label
    viewer.CardDoubleClick(4, nullptr);       // the card outside its items
    viewer.CardDoubleClick(99, nullptr);      // no such card
    // Card index n maps to file-(n+1). The label double-click still opens its card, card 99 opens
    // nothing, and no chip is added.
    EXPECT_EQ(opened, (QStringList{"file-3", "file-5"}));
    EXPECT_EQ(viewer.Chips().Count(), 0);
}

TEST_F(TSelection, AClickPositionsTheDataSetAndTellsTheFirstAndTheClickedItem) {
    Start();
    std::vector<std::pair<TVirtualFileItem*, TVirtualFileItem*>> told;
    QStringList records;
    // The first argument is the layout's first item; the second is the clicked item, or nullptr
    // for a click outside the items.
    viewer.SetOnViewerItemSelected([&](TVirtualFileItem* first, TVirtualFileItem* clicked) {
        told.emplace_back(first, clicked);
        records << viewer.CurrentFileId();
    });
    viewer.CardClick(3, Item(2, 1, 0)); // the id label
    viewer.CardClick(5, nullptr);       // outside the items
    viewer.CardClick(99, nullptr);      // no such card: nothing
    // Card 99 causes no callback, so there are exactly two calls.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(Item(0, 0, 0), Item(2, 1, 0)));
    EXPECT_EQ(told[1], std::make_pair(Item(0, 0, 0), static_cast<TVirtualFileItem*>(nullptr)));
    // Cards 3 and 5 position the dataset on file-4 and file-6.
    EXPECT_EQ(records, (QStringList{"file-4", "file-6"}));
    EXPECT_EQ(viewer.Chips().Count(), 0) << "a click on a framed item adds no chip";
}

// While a page is awaited the viewer says it is loading, and stops saying so when the
// answer (or the failure) is in.
TEST_F(TSelection, LoadingLastsFromTheRequestToItsAnswer) {
    Start();
    EXPECT_FALSE(viewer.Loading());
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    // The fake service's handler blocks until release is set, so the page's answer is held back
    // while the test inspects Loading. The predicate form of wait also covers spurious wakeups.
    service.SetFilesResponse([&](const QUrlQuery& query) {
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return release; });
        return TFakeCloudService::FilesPage(TFakeCloudService::SampleFiles(), query);
    });
    changes = 0;
    viewer.PagingButton(pbNext);
    EXPECT_TRUE(viewer.Loading());
    EXPECT_TRUE(changes & scLoading);
    // Two queries means the first page plus this one, which has now reached the service.
    ASSERT_TRUE(PumpUntil([&] { return service.FileQueries().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer.Loading()) << "the answer is still awaited";
    EXPECT_EQ(viewer.DataSet()->FieldText("Id"), "file-1") << "the old page stays meanwhile";
    {
        // The flag is set under the lock before notifying, so the waiting handler cannot miss it.
        std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(PumpUntil([&] { return !viewer.Loading(); }));
    // file-9 is the first record of page 2.
    EXPECT_EQ(viewer.DataSet()->FieldText("Id"), "file-9");

    // A 500 with an empty body must also end loading once the error is reported.
    service.SetFilesResponse([](const QUrlQuery&) { return Response("500 Oops", ""); });
    viewer.PagingButton(pbNext);
    EXPECT_TRUE(viewer.Loading());
    ASSERT_TRUE(PumpUntil([&] { return !errors.isEmpty(); }));
    EXPECT_FALSE(viewer.Loading());
}

TEST_F(TSelection, EveryLayoutLoadShowsCards) {
    Start();
    changes = 0;
    viewer.SetMode(vmGrid);
    EXPECT_EQ(viewer.Mode(), vmGrid);
    EXPECT_TRUE(changes & scMode);
    changes = 0;
    // LoadConfig returns the mode to cards and raises scMode, even after a switch to grid.
    viewer.LoadConfig();
    EXPECT_EQ(viewer.Mode(), vmCard);
    EXPECT_TRUE(changes & scMode);
}

// Two regions, each served by its own service: the first one's page comes late, after the
// second region's page is shown. Only the newest query's answer may fill the cards.
TEST_F(TSelection, ALateAnswerOfTheRegionLeftBehindIsDropped) {
    // A second service for the "us" region, serving only two files.
    TFakeCloudService us;
    QJsonArray usFiles;
    for (const char* id : {"us-1", "us-2"})
        usFiles.append(FileItem(id));
    us.SetFiles(usFiles);
    // Builds one region entry with its name, packet sender address and REST root URL.
    const auto region = [](const char* name, const QString& root) {
        return QJsonObject{{"name", name},
                           {"packet-sender", QJsonObject{{"host", "localhost"}, {"port", 4338}}},
                           {"rest-api", QJsonObject{{"root-url", root}}}};
    };
    service.SetRegionsResponse(Response(
        "200 OK",
        QJsonDocument(QJsonArray{region("eu", service.RestRoot()), region("us", us.RestRoot())}).toJson()));
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    // eu's page answer is held until release, so it arrives after us's page is shown.
    service.SetFilesResponse([&](const QUrlQuery& query) {
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return release; });
        return TFakeCloudService::FilesPage(TFakeCloudService::SampleFiles(), query);
    });
    viewer.RequestRegions();
    ASSERT_TRUE(PumpUntil([&] { return service.FileQueries().size() == 1; })) << "eu's page is asked for";
    // Switches region while eu's first page is still pending.
    viewer.RegionComboChange("us");
    ASSERT_TRUE(
        PumpUntil([&] { return us.FileQueries().size() == 1 && viewer.DataSet()->RecordCount() == 2; }));
    {
        std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    // Loading ends once eu's answer returns; the following checks prove that answer did not
    // replace us's cards.
    ASSERT_TRUE(PumpUntil([&] { return !viewer.Loading(); })) << "eu's answer came back";
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.ActiveRegion(), "us");
    EXPECT_EQ(viewer.DataSet()->RecordCount(), 2);
    EXPECT_EQ(viewer.DataSet()->FieldText("Id"), "us-1");
    EXPECT_EQ(viewer.PagingBar().FileCount, "2 files found");
    QStringList opened;
    viewer.SetOnViewerCardDoubleClick([&](TVirtualFileItem*) {
        opened << viewer.Regions().CurrentRegionName() + "/" + viewer.CurrentFileId();
    });
    // Card 1 of the us page is us-2.
    viewer.CardDoubleClick(1, nullptr);
    EXPECT_EQ(opened, QStringList{"us/us-2"});
    // The client may keep a spare connection to "us" open, which its fake would wait on.
    viewer.Rest().Manager().clearConnectionCache();
}
