#include "builderui/StandardDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace builderui {

using namespace inhouse;

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOf(TMsgDlgType type) {
    static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirmation", ""};
    return QString::fromLatin1(kCaptions[type]);
}

// Texts from outside may reach a message: always plain text.
QMessageBox* Box(TMsgDlgType type, const QString& message) {
    auto* box = new QMessageBox(IconOf(type), CaptionOf(type), message, QMessageBox::NoButton,
                                QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    return box;
}

TModalResult Ask(TMsgDlgType type, const QString& message, bool withCancel, QCheckBox* askAgain = nullptr) {
    std::unique_ptr<QMessageBox> box(Box(type, message));
    QPushButton* yes = box->addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
    QPushButton* cancel = withCancel ? box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole) : nullptr;
    box->setDefaultButton(yes);
    box->setEscapeButton(withCancel ? cancel : no);
    if (askAgain) {
        box->setCheckBox(askAgain);
    }
    box->exec();
    if (box->clickedButton() == yes) {
        return mrYes;
    }
    return box->clickedButton() == no ? mrNo : (withCancel ? mrCancel : mrNo);
}

} // namespace

TModalResult TStandardDialogs::ShowMessageBox(TMsgDlgType type, const QString& message, int) {
    std::unique_ptr<QMessageBox> box(Box(type, message));
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->exec();
    return mrOk;
}

void TStandardDialogs::ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                                                int) {
    std::unique_ptr<QMessageBox> box(Box(type, message));
    box->setInformativeText(suffix);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->exec();
}

TModalResult TStandardDialogs::AskYesNo(TMsgDlgType type, const QString& message, int) {
    return Ask(type, message, false);
}

TModalResult TStandardDialogs::AskYesNoCancel(TMsgDlgType type, const QString& message, int) {
    return Ask(type, message, true);
}

bool TStandardDialogs::AskYesNoRemembered(TMsgDlgType type, const QString& message, int, bool& askAgain) {
    auto* box = new QCheckBox(QStringLiteral("Do not ask again"));
    const bool yes = Ask(type, message, false, box) == mrYes;
    askAgain = !box->isChecked();
    return yes;
}

TModalResult TStandardDialogs::ShowErrorReportBox(const QString& product, const QString& message, int) {
    std::unique_ptr<QMessageBox> box(Box(mtError, message));
    box->setWindowTitle(product);
    QPushButton* send = box->addButton(QStringLiteral("Send"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->exec();
    return box->clickedButton() == send ? mrOk : mrCancel;
}

QString TStandardDialogs::GetOpenFileName(const TFileDialogRequest& r) {
    return QFileDialog::getOpenFileName(r.Parent, r.Caption, r.Folder.isEmpty() ? r.FileName : r.Folder, r.Filter);
}

QStringList TStandardDialogs::GetOpenFileNames(const TFileDialogRequest& r) {
    return QFileDialog::getOpenFileNames(r.Parent, r.Caption, r.Folder, r.Filter);
}

QString TStandardDialogs::GetSaveFileName(const TFileDialogRequest& r) {
    QFileDialog dialog(r.Parent, r.Caption, r.Folder, r.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(r.DefaultSuffix);
    if (!r.FileName.isEmpty()) {
        dialog.selectFile(r.FileName);
    }
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                  : QString();
}

QString TStandardDialogs::GetExistingDirectory(const TFileDialogRequest& r) {
    return QFileDialog::getExistingDirectory(r.Parent, r.Caption, r.Folder);
}

} // namespace builderui
