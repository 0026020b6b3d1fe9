// Folder helpers of the folder picker that need no widgets.
#pragma once

#include <QString>

#include <stdexcept>

namespace inhouse {

class EOstrelFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the folder and every missing parent; throws EOstrelFolderError when it cannot.
void ForceFolder(const QString& path);

// The folder a picker starts in: the path without trailing delimiters (the root stays "/").
QString PickerStartFolder(const QString& path);

} // namespace inhouse
