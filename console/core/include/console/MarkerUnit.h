// Markers: a marker gives the rows its rules accept a background colour in one view. A
// marker list is ordered; the first marker that accepts an entry decides its colour, which
// is stored in the entry under the view's key when the entry enters the view, never at
// paint time.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/ViewRulesUnit.h"
#include "varlo/VlTypes.h"

namespace console {

struct TMarkerColor {
    const char* Name;
    uint32_t Color;
};

// The twelve colours the marker editor offers, in the order of their swatch images.
inline constexpr std::array<TMarkerColor, 12> kMarkerPalette{{
    {"Olive (Color 1)", 0x009AFFFFu},
    {"Lime (Color 2)", 0x009AFFEBu},
    {"Green (Color 3)", 0x009AFFB2u},
    {"Turquoise (Color 4)", 0x00FFE49Au},
    {"Blue (Color 5)", 0x00FFC49Au},
    {"Navy (Color 6)", 0x00FF9AA2u},
    {"Purple (Color 7)", 0x00FF9AD5u},
    {"Fuchsia (Color 8)", 0x00D99AFFu},
    {"Red (Color 9)", 0x009E9AFFu},
    {"Orange (Color 10)", 0x009AC0FFu},
    {"Ochre (Color 11)", 0x009AD7FFu},
    {"Gold (Color 12)", 0x009AEBFFu},
}};

class TMarker {
public:
    TMarker();
    TMarker(const TMarker&) = delete;
    TMarker& operator=(const TMarker&) = delete;

    void Assign(const TMarker& AMarker);
    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void SaveToStream(TViewStreamWriter& stream) const;

    const QString& Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    uint32_t Color() const { return FColor; }
    void SetColor(uint32_t v) { FColor = v; }
    int32_t ColorIndex() const { return FColorIndex; }
    void SetColorIndex(int32_t v) { FColorIndex = v; }
    TViewRules& Rules() { return FRules; }
    const TViewRules& Rules() const { return FRules; }

private:
    TViewRules FRules;
    QString FName;
    uint32_t FColor = 0;
    int32_t FColorIndex = 0;
};

class TMarkerManager {
public:
    TMarker& Add(const QString& AName);
    // Out-of-range indexes do nothing.
    void Delete(int AIndex);
    void Move(int AFrom, int ATo);
    void Clear();
    void Assign(const TMarkerManager& AMarkers);

    // Colours the entry for the view of that key: the first accepting marker's colour,
    // or no colour of this view when none accepts.
    void SetColor(TLogEntry& ALogEntry, const TViewKey& AKey);

    // Appends the stored markers (version 2 and later; nothing before). Throws
    // EViewStreamError for a damaged stream; the list is then unchanged.
    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void SaveToStream(TViewStreamWriter& stream) const;
    static int32_t MinStreamSize(int32_t version) { return version >= 2 ? 5 : 0; }

    int Count() const { return static_cast<int>(FMarkers.size()); }
    TMarker& Markers(int index) { return *FMarkers.at(static_cast<size_t>(index)); }
    const TMarker& Markers(int index) const { return *FMarkers.at(static_cast<size_t>(index)); }
    int IndexOf(const TMarker* AMarker) const;
    bool CanOverride() const { return FCanOverride; }
    void SetCanOverride(bool v) { FCanOverride = v; }

private:
    std::vector<std::unique_ptr<TMarker>> FMarkers;
    bool FCanOverride = true;
};

// The row colour of an entry in a view: its own colour, or the view's marker colour where
// the view has markers and may override (or the entry has no colour of its own). The
// default colour (clDefaultColor) means the content background.
varlo::TVlColor RowColorOf(const TLogEntry& entry, const TMarkerManager* markers, const TViewKey& key);

} // namespace console
