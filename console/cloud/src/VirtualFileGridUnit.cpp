/*
 * Derives card-grid figures: how many whole card rows fit in a height, the overall number beside a
 * row on the current page, and a caption read from a bound data field.
 */
#include "cloud/VirtualFileGridUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileGrid");

namespace cloud {

int32_t GridRowCount(int32_t height, int32_t cardHeight) {
    VL_METHOD();
    return cardHeight <= 0 || height <= 0 ? 0 : height / cardHeight;
}

QString GridRowNumberText(const TVirtualFileViewer& root, int32_t row) {
    VL_METHOD();
    // 64 bits: page and page size come from the service and the layout file.
    const int64_t number =
        (static_cast<int64_t>(root.CurrentPageNumber()) - 1) * static_cast<int64_t>(root.PageSize) + row;
    // For example, page 3 with page size 15 and row 2 gives 32. Numbers outside 1..ItemCount show
    // as blank text.
    return number < 1 || number > root.ItemCount() ? QString() : QString::number(number);
}

QString TVirtualFileGridItemContainer::Caption() const {
    VL_METHOD();
    const int field = TVirtualFileCursor::FieldIndex(FDataField);
    if (!FDataSource || field < 0 || FDataSource->RecNo() < 0) return FCaption;
    return FDataSource->FieldText(field);
}

} // namespace cloud
