// An editable combo box of earlier entries (file names, folders, hosts, titles): its width
// comes from a number of characters, never from its longest entry, so one long path in the
// history doesn't widen the dialog; the box and each entry show the whole text as a tooltip.
#pragma once

class QComboBox;

namespace inhouse {

void KeepHistoryBoxNarrow(QComboBox* box, int characters);

} // namespace inhouse
