/*
 * Markers pair a name and a color with view rules. TMarkerManager owns them in order, and colors a
 * log entry for a view key from the first marker whose rules match. Both stream through the view
 * stream reader and writer; the manager's record is the CanOverride flag, a count, then each
 * marker. RowColorOf decides whether an entry's own color or its stored marker color is shown.
 */
#include "console/MarkerUnit.h"

#include "console/ViewStreamUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Marker");

namespace console {

TMarker::TMarker() {
    // Marker rules run in marker mode.
    FRules.SetMarkerMode(true);
}

// Copies every field, rules included.
void TMarker::Assign(const TMarker& AMarker) {
    FName = AMarker.FName;
    FColor = AMarker.FColor;
    FColorIndex = AMarker.FColorIndex;
    FRules.Assign(AMarker.FRules);
}

// Name and colors are kept in locals and assigned only after the rules have loaded.
void TMarker::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    const QString name = stream.ReadString(version);
    const uint32_t color = static_cast<uint32_t>(stream.ReadInt32());
    const int32_t colorIndex = stream.ReadInt32();
    FRules.LoadFromStream(stream, version);
    FName = name;
    FColor = color;
    FColorIndex = colorIndex;
}

// Record order is name, color as Int32, color index, then rules, the order LoadFromStream reads.
void TMarker::SaveToStream(TViewStreamWriter& stream) const {
    // Marker names were always UTF-8 in this record.
    stream.WriteString(FName);
    stream.WriteInt32(static_cast<int32_t>(FColor));
    stream.WriteInt32(FColorIndex);
    FRules.SaveToStream(stream);
}

// Markers live behind unique_ptr, so the returned reference stays valid through Move and later
// Adds until that marker is deleted or replaced.
TMarker& TMarkerManager::Add(const QString& AName) {
    VL_METHOD();
    FMarkers.push_back(std::make_unique<TMarker>());
    FMarkers.back()->SetName(AName);
    return *FMarkers.back();
}

void TMarkerManager::Delete(int AIndex) {
    VL_METHOD();
    // An index out of range is ignored.
    if (AIndex >= 0 && AIndex < Count())
        FMarkers.erase(FMarkers.begin() + AIndex);
}

// Does nothing for an index out of range or equal indices. Example: moving 0 to 2 in [A,B,C]
// erases A to give [B,C], then inserts at 2 to give [B,C,A].
void TMarkerManager::Move(int AFrom, int ATo) {
    VL_METHOD();
    if (AFrom < 0 || AFrom >= Count() || ATo < 0 || ATo >= Count() || AFrom == ATo)
        return;
    auto marker = std::move(FMarkers[static_cast<size_t>(AFrom)]);
    FMarkers.erase(FMarkers.begin() + AFrom);
    FMarkers.insert(FMarkers.begin() + ATo, std::move(marker));
}

void TMarkerManager::Clear() {
    VL_METHOD();
    FMarkers.clear();
    // Clearing also sets FCanOverride back to true.
    FCanOverride = true;
}

void TMarkerManager::Assign(const TMarkerManager& AMarkers) {
    VL_METHOD();
    if (&AMarkers == this)
        return;
    // Copies are built in full before FMarkers is replaced, so a throw during copying leaves the
    // manager as it was.
    std::vector<std::unique_ptr<TMarker>> copies;
    copies.reserve(AMarkers.FMarkers.size());
    for (const auto& marker : AMarkers.FMarkers) {
        copies.push_back(std::make_unique<TMarker>());
        copies.back()->Assign(*marker);
    }
    FMarkers = std::move(copies);
    FCanOverride = AMarkers.FCanOverride;
}

// Compares by identity, not by content; returns -1 for a marker this manager doesn't own.
int TMarkerManager::IndexOf(const TMarker* AMarker) const {
    for (size_t i = 0; i < FMarkers.size(); ++i)
        if (FMarkers[i].get() == AMarker)
            return static_cast<int>(i);
    return -1;
}

// The first matching marker in list order wins; with no match, the entry's color for this view key
// is cleared.
void TMarkerManager::SetColor(TLogEntry& ALogEntry, const TViewKey& AKey) {
    for (const auto& marker : FMarkers) {
        if (marker->Rules().Check(ALogEntry)) {
            ALogEntry.SetColor(AKey, static_cast<int32_t>(marker->Color()));
            return;
        }
    }
    ALogEntry.ClearColor(AKey);
}

void TMarkerManager::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    // Streams before version 2 hold no marker record, and nothing is read.
    if (version < 2)
        return;
    const bool canOverride = stream.ReadBool();
    // Each marker is at least 12 bytes of fixed fields plus the rules' minimum size; ReadCount is
    // given this size per item.
    const int32_t count = stream.ReadCount(12 + TViewRules::MinStreamSize(version));
    std::vector<std::unique_ptr<TMarker>> loaded;
    loaded.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        loaded.push_back(std::make_unique<TMarker>());
        loaded.back()->LoadFromStream(stream, version);
    }
    // Loaded markers are appended after any already present, and the flag is set only once all
    // have loaded.
    FCanOverride = canOverride;
    for (auto& marker : loaded)
        FMarkers.push_back(std::move(marker));
}

void TMarkerManager::SaveToStream(TViewStreamWriter& stream) const {
    VL_METHOD();
    stream.WriteBool(FCanOverride);
    stream.WriteInt32(Count());
    for (const auto& marker : FMarkers)
        marker->SaveToStream(stream);
}

varlo::TVlColor RowColorOf(const TLogEntry& entry, const TMarkerManager* markers, const TViewKey& key) {
    varlo::TVlColor color = entry.Color();
    // A marker color replaces the entry's own color only when markers exist, the entry has the
    // default color or CanOverride is set, and a color is stored for this key.
    if (markers && markers->Count() > 0 && (color == varlo::clDefaultColor || markers->CanOverride())) {
        int32_t marked = 0;
        if (entry.TryGetColor(key, marked))
            color = static_cast<varlo::TVlColor>(marked);
    }
    return color;
}

} // namespace console
