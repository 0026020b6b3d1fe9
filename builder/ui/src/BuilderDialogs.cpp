// Enter Size, Enter Interval, Select Protocol, Add/Edit Session, About and the colour
// picker. Connection Options is in EditProtocolForm.cpp.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "builder/ConfigParser.h"
#include "builderui/BuilderControls.h"
#include "builderui/BuilderDialogs.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelLogoUnit.h"
#include "inhouse/OstrelProcessUnit.h"

namespace builderui {

using builder::kConnectionHelpContext;
using builder::kSessionHelpContext;

namespace {

// OK (default), Cancel and, with a help context, Help.
QDialogButtonBox* CreateButtons(QDialog* dialog, int helpContext, const QString& ok = QStringLiteral("OK"),
                                const QString& cancel = QStringLiteral("Cancel"),
                                const QString& help = QStringLiteral("Help")) {
    // Only rejected is wired here; each caller connects accepted itself, either to its own Accept
    // or straight to accept().
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* okButton = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("OkButton"));
    // As the default button, OK is what Enter presses.
    okButton->setDefault(true);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelButton"));
    // A negative context leaves out Help, as Select Protocol does with -1.
    if (helpContext >= 0) {
        QPushButton* helpButton = buttons->addButton(help, QDialogButtonBox::HelpRole);
        helpButton->setObjectName(QStringLiteral("HelpButton"));
        QObject::connect(helpButton, &QPushButton::clicked, dialog, [helpContext] { ShowHelp(helpContext); });
    }
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---------------------------------------------------------------------------------
// Enter Size / Enter Interval

TEnterValueForm::TEnterValueForm(builder::TVlUnitValueModel model, const QString& caption, QWidget* parent)
    : TBuilderDialog(parent), FModel(std::move(model)), FUnitBox(new QComboBox(this)),
      FValueEdit(new TNumberEdit(FModel.Maximum(), this)) {
    // FValueEdit's initializer reads FModel.Maximum(), which works only because FModel is declared
    // before FValueEdit; reordering those members would read an unconstructed model.
    setWindowTitle(caption);
    AssignDefaultFont(this);
    FUnitBox->setObjectName(QStringLiteral("UnitBox"));
    FUnitBox->addItems(FModel.UnitNames());
    FValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Unit:"), FUnitBox);
    form->addRow(QStringLiteral("Value:"), FValueEdit);
    QDialogButtonBox* buttons = CreateButtons(this, kConnectionHelpContext);
    // OK goes to Accept rather than accept(), so the typed text reaches the model before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TEnterValueForm::Accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
    // Connected after addItems, so the index change made while filling the box does not reach
    // UnitChanged.
    connect(FUnitBox, &QComboBox::currentIndexChanged, this, &TEnterValueForm::UnitChanged);
    // Every change, including the text that TNumberEdit's cleaner writes back, is kept in the
    // model.
    connect(FValueEdit, &QLineEdit::textChanged, this, [this](const QString& text) { FModel.SetText(text); });
    resize(280, 130);
}

// FValue is set directly, so Value() returns this number if the dialog is cancelled.
void TEnterValueForm::SetValue(int32_t value) {
    FValue = value;
    FModel.SetValue(value);
    // Without the blocker, resetting to the first unit would call UnitChanged, which would hand
    // the model the edit's old text and overwrite the value just set.
    const QSignalBlocker blocker(FUnitBox);
    FUnitBox->setCurrentIndex(0);
    // The maximum is raised or lowered before the text arrives, so the field's cleaner checks the
    // new text against the new unit's bound.
    FValueEdit->SetMaximum(FModel.Maximum());
    FValueEdit->setText(FModel.Text());
}

// The typed text goes to the model under the old unit before the index changes; the field then
// shows the model's text and bound for the new unit.
void TEnterValueForm::UnitChanged(int index) {
    FModel.SetText(FValueEdit->text());
    FModel.SetUnitIndex(index);
    FValueEdit->SetMaximum(FModel.Maximum());
    FValueEdit->setText(FModel.Text());
}

// When the model gives no result, FValue keeps what SetValue left, or 0, and the dialog still
// closes accepted.
void TEnterValueForm::Accept() {
    FModel.SetText(FValueEdit->text());
    if (const auto result = FModel.Result()) {
        FValue = *result;
    }
    accept();
}

TEnterSizeForm::TEnterSizeForm(QWidget* parent)
    : TEnterValueForm(builder::TVlUnitValueModel::Size(), QStringLiteral("Enter Size"), parent) {}

TEnterIntervalForm::TEnterIntervalForm(QWidget* parent)
    : TEnterValueForm(builder::TVlUnitValueModel::Interval(), QStringLiteral("Enter Interval"), parent) {}

// ---------------------------------------------------------------------------------
// Select Protocol

TAddProtocolForm::TAddProtocolForm(QWidget* parent)
    : TBuilderDialog(parent), FProtocolBox(new QComboBox(this)), FDescription(nullptr) {
    setWindowTitle(QStringLiteral("Select Protocol"));
    AssignDefaultFont(this);
    FProtocolBox->setObjectName(QStringLiteral("ProtocolBox"));
    // The combo index is cast to TVlProtocolType here and in ProtocolType, so the entries must
    // stay in the enum's order.
    FProtocolBox->addItems(builder::ProtocolEntries());
    FProtocolBox->installEventFilter(this);
    QFrame* help = CreateHelpPanel(QString(), this);
    // The label is found by the object name that CreateHelpPanel gives it; renaming it there would
    // leave FDescription null.
    FDescription = help->findChild<QLabel*>(QStringLiteral("HelpText"));
    auto* row = new QFormLayout;
    row->addRow(QStringLiteral("Protocol:"), FProtocolBox);
    QDialogButtonBox* buttons = CreateButtons(this, -1);
    // Nothing is checked: OK accepts whatever protocol is selected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(help, 1);
    layout->addWidget(buttons);
    connect(FProtocolBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { FDescription->setText(builder::ProtocolDescription(static_cast<builder::TVlProtocolType>(index))); });
    // addItems changed the index before the connection existed, so the label is filled here with
    // ptFile's description.
    FDescription->setText(builder::ProtocolDescription(builder::ptFile));
    resize(330, 190);
}

builder::TVlProtocolType TAddProtocolForm::ProtocolType() const {
    return static_cast<builder::TVlProtocolType>(FProtocolBox->currentIndex());
}

void TAddProtocolForm::SetProtocolType(builder::TVlProtocolType type) {
    // A change of index fires the connection above, which updates the description as well.
    FProtocolBox->setCurrentIndex(type);
}

QString TAddProtocolForm::Description() const {
    return FDescription->text();
}

bool TAddProtocolForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FProtocolBox && event->type() == QEvent::KeyPress) {
        // Backspace is passed on as 8 and any other key as -1, so CheckBackspace decides on
        // Backspace alone.
        int key = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace ? 8 : -1;
        if (!builder::TVlUtils::CheckBackspace(key)) {
            // Returning true swallows the key press, so the combo box never receives it.
            return true;
        }
    }
    return TBuilderDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------
// Add Session / Edit Session

TAddSessionForm::TAddSessionForm(bool edit, QWidget* parent)
    : TBuilderDialog(parent), FPages(new QTabWidget(this)), FName(new QLineEdit(this)), FActive(new QComboBox(this)),
      FLevel(new QComboBox(this)), FColor(new TColorEdit(this)) {
    setWindowTitle(edit ? QStringLiteral("Edit Session") : QStringLiteral("Add Session"));
    AssignDefaultFont(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    FName->setObjectName(QStringLiteral("NameEdit"));
    FActive->setObjectName(QStringLiteral("ActiveBox"));
    FLevel->setObjectName(QStringLiteral("LevelBox"));
    FColor->setObjectName(QStringLiteral("ColorEdit"));

    auto* namePage = new QWidget(FPages);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(FName, 1);
    nameRow->addWidget(CreateClearButton(FName, QStringLiteral("Clear session name"), namePage));
    auto* nameForm = new QFormLayout;
    nameForm->addRow(QStringLiteral("Name:"), nameRow);
    auto* nameLayout = new QVBoxLayout(namePage);
    nameLayout->addLayout(nameForm);
    nameLayout->addWidget(
        CreateHelpPanel(QStringLiteral("Here you can specify the name of the session. Sessions normally follow a "
                                       "special naming convention. For example, sessions can be named after "
                                       "connected clients or users. Another use case would be to name sessions "
                                       "after certain libraries, modules or classes of your application."),
                        namePage),
        1);
    FPages->addTab(namePage, QStringLiteral("Name"));

    auto* propertiesPage = new QWidget(FPages);
    // Index 0 is "<default>", 1 "False" and 2 "True"; SetValues and Values use these indexes
    // directly as the model's values.
    FActive->addItems(WithDefault({QStringLiteral("False"), QStringLiteral("True")}));
    FLevel->addItems(WithDefault(LevelNames()));
    QToolButton* choose = CreateEllipsisButton(QStringLiteral("Choose a color"), propertiesPage);
    connect(choose, &QToolButton::clicked, this, [this] {
        const QString color = ChooseColor(FColor->text(), this);
        // An empty result means the picker was cancelled, so the field keeps its colour.
        if (!color.isEmpty()) {
            FColor->setText(color);
        }
    });
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(FColor, 1);
    colorRow->addWidget(choose);
    auto* propertiesForm = new QFormLayout;
    propertiesForm->addRow(QStringLiteral("Active:"), FActive);
    propertiesForm->addRow(QStringLiteral("Level:"), FLevel);
    propertiesForm->addRow(QStringLiteral("Color:"), colorRow);
    auto* propertiesLayout = new QVBoxLayout(propertiesPage);
    propertiesLayout->addLayout(propertiesForm);
    propertiesLayout->addWidget(
        CreateHelpPanel(QStringLiteral("Specify the log entry color for the Console, the active status as well as "
                                       "the desired log level of the session. Omit the color field to use the "
                                       "default color."),
                        propertiesPage),
        1);
    FPages->addTab(propertiesPage, QStringLiteral("Properties"));

    QDialogButtonBox* buttons = CreateButtons(this, kSessionHelpContext);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAddSessionForm::Accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addWidget(buttons);
    resize(380, 300);
}

void TAddSessionForm::SetValues(const builder::TVlSessionFormValues& values) {
    FName->setText(values.Name);
    FActive->setCurrentIndex(values.Active);
    FLevel->setCurrentIndex(values.Level);
    // setText runs TColorEdit's cleaner, so a colour it rejects is shown, and read back by
    // Values(), in its cleaned form.
    FColor->setText(values.Color);
}

builder::TVlSessionFormValues TAddSessionForm::Values() const {
    return {FName->text(), FActive->currentIndex(), FLevel->currentIndex(), FColor->text()};
}

void TAddSessionForm::Prepare() {
    // The trimmed opening name goes to ValidateSessionForm with the entered values when OK is
    // pressed.
    FOpeningName = FName->text().trimmed();
    FPages->setCurrentIndex(builder::spName);
    FName->setFocus();
}

bool TAddSessionForm::Accept() {
    // The handler set by SetOnValidate is passed on to the model's checks; an unset handler is
    // passed as an empty function.
    const auto error = builder::ValidateSessionForm(Values(), FOpeningName, FOnValidate);
    if (error) {
        inhouse::Dialogs().ShowErrorBox(error->Message, 0);
        FPages->setCurrentIndex(error->Page);
        (error->Page == builder::spName ? static_cast<QWidget*>(FName) : FColor)->setFocus();
        return false;
    }
    // accept() runs only after every check has passed; the true result lets a caller that invokes
    // Accept directly tell the outcome.
    accept();
    return true;
}

// ---------------------------------------------------------------------------------
// About

TAboutForm::TAboutForm(QWidget* parent) : TBuilderDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutForm"));
    AssignDefaultFont(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    auto* title = new QLabel(QStringLiteral("Varlo Configuration Builder v4.0.0.236"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("LinkLabel"));
    const QString address = QStringLiteral("https://varlo.example.com/");
    link->setTextFormat(Qt::RichText);
    // A link takes the application palette's colour, light in a dark one: the logo's blue instead.
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color: #1f5fa8\">%1</a>").arg(address));
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With external links off, a click only emits linkActivated, and the handler below opens the
    // page through OpenUrlWithDesktop.
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this, [address] { inhouse::OpenUrlWithDesktop(QUrl(address)); });

    auto* license = new QPushButton(QStringLiteral("License"), this);
    license->setObjectName(QStringLiteral("LicenseButton"));
    connect(license, &QPushButton::clicked, this, &OpenLicenseDocument);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(link);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    auto* logo = new QSvgWidget(this);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->load(inhouse::ProductLogoSvg());
    logo->setFixedSize(64, 64);
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(license);
    buttons->addWidget(ok);
    // Without a window border, a thin line frames the box.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    // A style sheet overrides the palette of the widgets under it: the box's white and its texts'
    // black go in the sheet too, or a dark palette's light texts land on white.
    frame->setStyleSheet(QStringLiteral("QFrame#AboutFrame { border: 1px solid #a0a0a0; background: white; }"
                                        "QFrame#AboutFrame QLabel { color: black; background: transparent; }"));
    frame->setObjectName(QStringLiteral("AboutFrame"));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 20, 20, 16);
    inner->addLayout(top, 1);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // The size is fixed, so the frameless box cannot be resized.
    setFixedSize(430, 185);
}

// ---------------------------------------------------------------------------------

QString ChooseColor(const QString& current, QWidget* parent) {
    // Only a six-character string is used as the starting colour; for example "ff8000" becomes
    // "#ff8000", while an empty or shorter field starts the picker at white.
    const QColor initial = current.size() == 6 ? QColor(u'#' + current) : QColor(Qt::white);
    const QColor chosen = QColorDialog::getColor(initial, parent, QStringLiteral("Color"));
    // A cancelled picker gives an invalid colour, hence the empty result; otherwise "#ff8000"
    // loses its '#' and becomes "ff8000".
    return chosen.isValid() ? chosen.name().mid(1).toLower() : QString();
}

} // namespace builderui
