// Opens log files into the main window's project: File > Open, the command line and
// dropped files. Each file loads through console::TLogFiles with the progress window;
// a failure shows in the error box and the next file still loads. A load stopped part-way
// names the file in the box, and in the caption when packets before the error stay. Main
// thread.
#pragma once

#include <QStringList>
#include <functional>

#include "ui/MainUnit.h"

namespace console {
class ISecretKeyAsker;
}

namespace ui {

class TLogFileOpener final : public IFileOpener {
public:
    // askForReset: the reset question before loading into a project that holds packets;
    // ignoreClear: whether clear commands inside a file are dropped. Empty ones keep
    // TLogFiles' own (the shared question and the setting).
    TLogFileOpener(TMainForm& form, console::ISecretKeyAsker* keyAsker, std::function<bool()> askForReset = {},
                   std::function<bool()> ignoreClear = {});

    // The reset question comes once, before the first file of the list.
    void OpenFiles(const QStringList& files) override;

private:
    TMainForm& FForm;
    console::ISecretKeyAsker* FKeyAsker;
    std::function<bool()> FAskForReset;
    std::function<bool()> FIgnoreClear;
};

} // namespace ui
