/*
 * Shows modal pickers for a folder and for a computer name, and returns the choice through an
 * in/out string plus a bool that is false on cancel. The computer picker builds a
 * TOstrelComputerDialog around an editable combo box filled from one process-wide history. Every
 * edit re-runs the host-name check, which enables or disables OK and sets an error line. Only an
 * accepted, valid name is written back and added to that history, so later dialogs offer it again.
 */
#include "inhouse/OstrelShellDialogsUnit.h"

#include "inhouse/OstrelFoldersUnit.h"
#include "inhouse/OstrelHistoryBoxUnit.h"
#include "inhouse/OstrelWindowTitleUnit.h"
#include "varlo/VlMethodScope.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

VL_UNIT_SESSION("ShellDialogs");

namespace inhouse {

// path is both the starting point and the result; it stays untouched unless the user accepts a
// non-empty selection.
bool BrowseForFolder(QWidget* owner, const QString& title, QString& path) {
    VL_METHOD();
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // An empty start leaves the dialog on its own default folder.
    const QString start = PickerStartFolder(path);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    path = chosen.first();
    return true;
}

TOstrelHostHistory& ComputerHistory() {
    VL_METHOD();
    // A function-local static, built on the first call and shared by every computer dialog for the
    // rest of the run.
    static TOstrelHostHistory history;
    return history;
}

TOstrelComputerDialog::TOstrelComputerDialog(QWidget* owner, const QString& caption, const QString& title,
                                             const TOstrelHostHistory& history)
    : QDialog(owner), FTitle(new QLabel(title, this)), FNameBox(new QComboBox(this)),
      FError(new QLabel(this)) {
    VL_METHOD();
    setWindowTitle(caption);
    FNameBox->setEditable(true);
    // NoInsert keeps Enter from adding typed text to the list; the history only grows through
    // BrowseForComputer after a successful pick.
    FNameBox->setInsertPolicy(QComboBox::NoInsert);
    FNameBox->addItems(history.Items());
    KeepHistoryBoxNarrow(FNameBox, 32);
    // Clearing both the index and the text makes the box open blank instead of showing the first
    // history entry.
    FNameBox->setCurrentIndex(-1);
    FNameBox->setEditText(QString());
    // Lets a mnemonic in the title move focus to the name box.
    FTitle->setBuddy(FNameBox);
    FTitle->setWordWrap(true);
    // The caller's title and the typed name are text, never markup.
    FTitle->setTextFormat(Qt::PlainText);
    FError->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so NameChanged can enable or disable OK and CanAccept can read that state.
    FOkButton = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FTitle);
    layout->addWidget(FNameBox);
    layout->addWidget(FError);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FNameBox, &QComboBox::editTextChanged, this, &TOstrelComputerDialog::NameChanged);
    // Runs the check once by hand so the OK state and the error line match the blank starting text
    // before any edit.
    NameChanged();
    // Wide enough for the whole title bar (the caption and the program's name) and for the
    // title on one line; a word-wrapping label alone would make the dialog narrower than its
    // caption.
    const int line = fontMetrics().height();
    const QMargins margins = layout->contentsMargins();
    // Example: a title 300 pixels wide, 11-pixel side margins and a 16-pixel line give 338, unless
    // the layout needs more; the extra line is slack around the text.
    setMinimumWidth(std::max(fontMetrics().horizontalAdvance(title) + margins.left() + margins.right() + line,
                             minimumSizeHint().width()));
    // Must follow setWindowTitle and setMinimumWidth, because it only ever raises the current
    // minimum to fit the caption.
    FitToTitleBar(this);
    // Opens at exactly the minimum width and at the layout's natural height.
    resize(minimumWidth(), sizeHint().height());
}

QString TOstrelComputerDialog::HostName() const {
    VL_METHOD();
    // Trimmed, so surrounding spaces neither fail validation nor reach the caller.
    return FNameBox->currentText().trimmed();
}

void TOstrelComputerDialog::SetHostName(const QString& name) {
    VL_METHOD();
    // Changing the edit text fires editTextChanged, so NameChanged updates OK and the error line.
    FNameBox->setEditText(name);
}

bool TOstrelComputerDialog::CanAccept() const {
    VL_METHOD();
    // Reports the last validation result, held in OK's enabled state, rather than checking again.
    return FOkButton->isEnabled();
}

void TOstrelComputerDialog::NameChanged() {
    VL_METHOD();
    const QString name = HostName();
    const bool valid = IsValidHostName(name);
    FOkButton->setEnabled(valid);
    // An empty name only disables OK and shows no message; the message is shown only for non-empty
    // text that fails the check, with the name filled into the translated text.
    FError->setText(valid || name.isEmpty() ? QString() : tr("\"%1\" is not a valid host name.").arg(name));
}

bool BrowseForComputer(QWidget* owner, const QString& caption, const QString& title, QString& name) {
    VL_METHOD();
    TOstrelComputerDialog dialog(owner, caption, title, ComputerHistory());
    // An invalid incoming name is ignored, so the box starts blank rather than prefilled with it.
    if (IsValidHostName(name))
        dialog.SetHostName(name);
    // The name is checked again after acceptance, so an invalid one is never written back.
    if (dialog.exec() != QDialog::Accepted || !IsValidHostName(dialog.HostName()))
        return false;
    name = dialog.HostName();
    // Only accepted, valid names reach the shared history.
    ComputerHistory().Add(name);
    return true;
}

} // namespace inhouse
