// The folder picker and the computer picker.
//
// BrowseForFolder shows Qt's folder dialog (folders only) starting in the given path; on
// confirmation the path becomes the chosen folder and the result is true, otherwise the
// path stays as it was. BrowseForComputer has no network-neighbourhood browser here: a small
// dialog, wide enough for its caption in a title bar, takes a host name, offers the names
// picked before in this process, and accepts only a valid name (see OstrelHostNamesUnit.h);
// on confirmation the name becomes the picked one and joins the history, otherwise it stays
// as it was.
#pragma once

#include "inhouse/OstrelHostNamesUnit.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace inhouse {

bool BrowseForFolder(QWidget* owner, const QString& title, QString& path);
bool BrowseForComputer(QWidget* owner, const QString& caption, const QString& title, QString& name);

// The names picked in this process, newest first; main thread only.
TOstrelHostHistory& ComputerHistory();

class TOstrelComputerDialog : public QDialog {
    Q_OBJECT
public:
    TOstrelComputerDialog(QWidget* owner, const QString& caption, const QString& title,
                          const TOstrelHostHistory& history);

    QString HostName() const;
    void SetHostName(const QString& name);
    bool CanAccept() const;
    QComboBox* NameBox() const { return FNameBox; }

private:
    void NameChanged();

    QLabel* FTitle;
    QComboBox* FNameBox;
    QLabel* FError;
    QPushButton* FOkButton;
};

} // namespace inhouse
