// Text fields whose text is stored on one line of an INI-style file (a time format, a host
// name): a line break pasted or set into one is taken out as the file's writers take it out
// (inhouse::IniLineText: a run of breaks inside the text becomes one blank, one at either end
// goes), so the field shows, checks and uses what the file will hold. A QLineEdit keeps
// pasted breaks otherwise.
#pragma once

class QLineEdit;

namespace inhouse {

// Sets a validator of its own on the edit (a combo box's lineEdit() included).
void KeepLineBreaksOut(QLineEdit* edit);

} // namespace inhouse
