/*
 * A modal dialog that picks a watch name from an editable combo box and a colour from a fixed
 * palette of swatches, for adding or editing a watches-graph entry. Callers fill it with
 * SetWatchNames, SetWatchName and SetColorIndex, run it, then read WatchName and ColorIndex.
 * accept refuses an empty name, and a name the optional FOnValidateName callback rejects, by
 * showing an error and keeping the dialog open with the focus on the name.
 */
#include "ui/WatchesGraphEditUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "console/WatchesGraphEntriesUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WatchesGraphEdit");

namespace ui {

namespace {

// Builds a 16x16 icon with a bordered square filled with the palette colour at index, transparent
// around it.
QIcon SwatchIcon(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(173, 169, 144));
    painter.setBrush(inhouse::ToQColor(console::WatchesGraphColor(index).SeriesColor));
    painter.drawRect(1, 1, 13, 13);
    return QIcon(pixmap);
}

} // namespace

TWatchesGraphEditForm::TWatchesGraphEditForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("WatchesGraphEditForm"));
    auto* grid = new QGridLayout;
    auto* watchLabel = new QLabel(QStringLiteral("Watch:"), this);
    FWatchComboBox = new QComboBox(this);
    FWatchComboBox->setObjectName(QStringLiteral("WatchComboBox"));
    // Editable without completer or insertion: typed text stays free text and never becomes a list
    // item, while the list only offers names.
    FWatchComboBox->setEditable(true);
    FWatchComboBox->setCompleter(nullptr);
    FWatchComboBox->setInsertPolicy(QComboBox::NoInsert);
    watchLabel->setBuddy(FWatchComboBox);
    auto* colorLabel = new QLabel(QStringLiteral("Color:"), this);
    FColorComboBox = new QComboBox(this);
    FColorComboBox->setObjectName(QStringLiteral("ColorComboBox"));
    for (int i = 0; i < console::kWatchesGraphColorCount; ++i)
        FColorComboBox->addItem(SwatchIcon(i), QString::fromLatin1(console::WatchesGraphColor(i).Name));
    FColorComboBox->setCurrentIndex(0);
    colorLabel->setBuddy(FColorComboBox);
    grid->addWidget(watchLabel, 0, 0);
    grid->addWidget(FWatchComboBox, 0, 1);
    grid->addWidget(colorLabel, 1, 0);
    grid->addWidget(FColorComboBox, 1, 1);
    grid->setColumnStretch(1, 1);

    FOkButton = new QPushButton(QStringLiteral("OK"), this);
    FOkButton->setObjectName(QStringLiteral("OkButton"));
    FOkButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    connect(FOkButton, &QPushButton::clicked, this, &TWatchesGraphEditForm::accept);
    connect(FCancelButton, &QPushButton::clicked, this, &TWatchesGraphEditForm::reject);
    // The help context is read at click time, so the one set by the caller after construction is
    // used.
    connect(help, &QPushButton::clicked, this, [this] { inhouse::ShowHelpContext(FHelpContext); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOkButton);
    buttons->addWidget(FCancelButton);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(360, 150);
}

void TWatchesGraphEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Never narrower than the three buttons need, nor lower than 150 pixels.
    const int buttonStep = FCancelButton->x() - FOkButton->x();
    const int frame = frameGeometry().width() - width();
    setMinimumSize(std::max(3 * buttonStep + frame + 8, 0), 150);
}

void TWatchesGraphEditForm::SetWatchNames(const QStringList& names) {
    VL_METHOD();
    // Clearing the items would also change the edit text, so it is saved and put back.
    const QString text = FWatchComboBox->currentText();
    FWatchComboBox->clear();
    FWatchComboBox->addItems(names);
    FWatchComboBox->setEditText(text);
}

QString TWatchesGraphEditForm::WatchName() const {
    VL_METHOD();
    return FWatchComboBox->currentText().trimmed();
}

void TWatchesGraphEditForm::SetWatchName(const QString& name) {
    VL_METHOD();
    // A matching item is selected if one exists, then the text is set anyway, so a name missing
    // from the list still shows.
    const int index = FWatchComboBox->findText(name);
    if (index >= 0)
        FWatchComboBox->setCurrentIndex(index);
    FWatchComboBox->setEditText(name);
}

int TWatchesGraphEditForm::ColorIndex() const {
    VL_METHOD();
    return FColorComboBox->currentIndex();
}

void TWatchesGraphEditForm::SetColorIndex(int index) {
    VL_METHOD();
    // An out-of-range index leaves the selection as it is.
    if (index >= 0 && index < FColorComboBox->count())
        FColorComboBox->setCurrentIndex(index);
}

void TWatchesGraphEditForm::accept() {
    VL_METHOD();
    const QString name = WatchName();
    // The trimmed name is written back so the user sees what would be stored.
    FWatchComboBox->setEditText(name);
    if (name.isEmpty()) {
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("You need to enter a non-empty Watch name."));
        FWatchComboBox->setFocus();
        return;
    }
    if (FOnValidateName && !FOnValidateName(name)) {
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("The specified Watch name already exists."));
        FWatchComboBox->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace ui
