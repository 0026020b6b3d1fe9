#include "VlPluginDialogs.h"

#include <inhouse/OstrelDialogsUnit.h>
#include <inhouse/OstrelLogoUnit.h>
#include <inhouse/OstrelProcessUnit.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSvgWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace varlo::plugin {

namespace {

// The role under which each tree item keeps a raw pointer to the node it shows; ItemOf,
// ItemChanged and Reflect read it back.
constexpr int kNodeRole = Qt::UserRole + 1;

// Node states are 0 unchecked, 1 checked and 2 partly checked, so 2 gives PartiallyChecked; any
// other value shows as unchecked.
Qt::CheckState CheckStateOf(int32_t state) {
    return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The inverse of CheckStateOf, so a state of 0, 1 or 2 survives the round trip through a tree
// item.
int32_t StateOf(Qt::CheckState state) {
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

// OK is the default button, so Enter triggers it; accepted is wired to accept, so a dialog that
// overrides accept gets to check its fields before closing.
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& okCaption, const QString& okName) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(okCaption, QDialogButtonBox::AcceptRole);
    ok->setObjectName(okName);
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// OK of a dialog with a session name: false, after telling the user and focusing the field,
// for a name the calls can't use.
bool SessionNameTaken(QLineEdit& field) {
    // True means the name is usable and the caller's accept may close the dialog; otherwise the
    // dialog stays open with the field focused.
    if (const std::optional<QString> error = SessionNameError(field.text())) {
        inhouse::Dialogs().ShowErrorBox(*error);
        field.setFocus();
        return false;
    }
    return true;
}

// The captions go in in order, so the current index is the level number 0..6 that Fill, Take and
// the select dialog read and set.
QComboBox* LevelBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(VlLevelCaptions());
    return box;
}

} // namespace

// Seven captions, index 0 "None" to 6 "Fatal"; the 0..6 range checks on log levels depend on this
// count.
QStringList VlLevelCaptions() {
    return {QStringLiteral("None"),    QStringLiteral("Debug"), QStringLiteral("Verbose"),
            QStringLiteral("Message"), QStringLiteral("Warning"), QStringLiteral("Error"),
            QStringLiteral("Fatal")};
}

// ---- Instrument Unit

TInstrumentForm::TInstrumentForm(TVlRoutineTree& tree, QWidget* parent) : QDialog(parent), FRoutines(tree) {
    setObjectName(QStringLiteral("InstrumentForm"));
    setWindowTitle(QStringLiteral("Instrument Unit"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Classes, methods and functions in current unit:"), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstFunctions"));
    FTree->setColumnCount(2);
    FTree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Parameters")});
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setUniformRowHeights(false);
    FTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(FTree, 1);
    FUpdating = true;
    AddItems(nullptr, tree.Root());
    FUpdating = false;
    // Expands only the item built from tree.Root(), the only top-level item; deeper levels start
    // collapsed.
    FTree->expandItem(FTree->topLevelItem(0));
    // Connected only after all items exist, so the initial check states set in AddItems never
    // reach ItemChanged.
    connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { ItemChanged(item); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item, int) {
        // Double-click toggles between checked and unchecked, so a partly checked item becomes
        // checked; the change reaches ItemChanged through itemChanged like a click.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    auto* row = new QHBoxLayout;
    auto* options = new QPushButton(QStringLiteral("Options..."), this);
    options->setObjectName(QStringLiteral("btnOptions"));
    // Not auto-default, so Enter still goes to the Change button instead of opening the options.
    options->setAutoDefault(false);
    connect(options, &QPushButton::clicked, this, [this] {
        // The options window is whatever SetOnShowOptions installed; without a handler the button
        // does nothing.
        if (FOnShowOptions)
            FOnShowOptions(this);
    });
    row->addWidget(options);
    row->addStretch(1);
    // Change has the accept role, so it closes the dialog with accept.
    row->addWidget(OkCancel(this, QStringLiteral("Change"), QStringLiteral("btnChange")));
    layout->addLayout(row);
    resize(560, 420);
}

// Depth-first: one item per node, the root at top level when parent is null, and every child below
// its parent's item.
void TInstrumentForm::AddItems(QTreeWidgetItem* parent, TVlNodeContainer& node) {
    auto* item = parent == nullptr ? new QTreeWidgetItem(FTree) : new QTreeWidgetItem(parent);
    item->setText(0, node.Text());
    // Only function nodes fill the Parameters column.
    if (node.FContainerType == ctFunction)
        item->setText(1, node.FParameters);
    // Stores the node's address, so the nodes must outlive the form: ItemChanged and Reflect
    // dereference it.
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(&node)));
    // Checkable by the user but not auto-tristate, so the check marks come only from node states,
    // never from Qt propagating them.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, CheckStateOf(node.FNewState));
    const QStyle* s = style();
    // Indexed by the node's container type, so that type must lie in 0..3.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon, QStyle::SP_DirIcon, QStyle::SP_DirOpenIcon,
                                            QStyle::SP_ArrowRight};
    item->setIcon(0, s->standardIcon(icons[node.FContainerType]));
    for (auto& child : node.FChildren)
        AddItems(item, *child);
}

// Linear search over every item, comparing the stored pointer with the node's address; null when
// no item shows the node.
QTreeWidgetItem* TInstrumentForm::ItemOf(const TVlNodeContainer& node) const {
    for (QTreeWidgetItemIterator it(FTree); *it != nullptr; ++it) {
        if ((*it)->data(0, kNodeRole).value<void*>() == &node)
            return *it;
    }
    return nullptr;
}

void TInstrumentForm::ItemChanged(QTreeWidgetItem* item) {
    // Skips the changes Reflect makes itself, which would otherwise call SetState again for each
    // item.
    if (FUpdating)
        return;
    auto* node = static_cast<TVlNodeContainer*>(item->data(0, kNodeRole).value<void*>());
    const int32_t state = StateOf(item->checkState(0));
    // A click that leaves the node's state as it is does nothing.
    if (node == nullptr || node->FNewState == state)
        return;
    FRoutines.SetState(*node, state);
    // Every item is refreshed, not just this one, from the states SetState leaves on the nodes.
    Reflect();
}

void TInstrumentForm::Reflect() {
    // Set for the whole loop, so that each setCheckState below does not re-enter ItemChanged.
    FUpdating = true;
    for (QTreeWidgetItemIterator it(FTree); *it != nullptr; ++it) {
        const auto* node = static_cast<const TVlNodeContainer*>((*it)->data(0, kNodeRole).value<void*>());
        (*it)->setCheckState(0, CheckStateOf(node->FNewState));
    }
    FUpdating = false;
}

// ---- Options

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* g = new QVBoxLayout(general);
    // Makes a named check box inside the given group and adds it to the given layout.
    const auto check = [&](QWidget* owner, QVBoxLayout* to, const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), owner);
        box->setObjectName(QLatin1String(name));
        to->addWidget(box);
        return box;
    };
    FReplaceSessionNames = check(general, g, "chkReplaceSessionNames", "Always replace existing session names");
    FBlankLines = check(general, g, "chkBlankLines", "Insert blank lines after EnterMethod and before LeaveMethod");
    FReplaceParams = check(general, g, "chkReplaceParams", "Always replace existing parameters / method names");
    FAskForSessionName = check(general, g, "chkAskForSessionName", "Ask for session name and log level");
    FInstrumentUses = check(general, g, "chkInstrumentUses", "Add Varlo units to uses clause");
    auto* types = new QHBoxLayout;
    // The project-type radios sit indented under the uses check box they depend on.
    types->setContentsMargins(20, 0, 0, 0);
    // Parallel arrays: radio i stands for project type i, which Fill and Take rely on.
    const char* names[] = {"rbVCL", "rbFMX", "rbCore", "rbLegacy"};
    const char* captions[] = {"VCL", "FMX", "Core", "Legacy"};
    const char* hints[] = {"Varlo.VCL, Varlo.VCL.VlAuto", "Varlo.FMX, Varlo.FMX.VlAuto",
                           "Varlo.Core, Varlo.Core.VlAuto", "Varlo, VlAuto"};
    for (int i = 0; i < 4; ++i) {
        FTypes[i] = new QRadioButton(QLatin1String(captions[i]), general);
        FTypes[i]->setObjectName(QLatin1String(names[i]));
        FTypes[i]->setToolTip(QLatin1String(hints[i]));
        types->addWidget(FTypes[i]);
    }
    types->addStretch(1);
    g->addLayout(types);
    FIgnoreInline = check(general, g, "chkIgnoreInline", "Ignore methods marked as inline");
    layout->addWidget(general);

    auto* method = new QGroupBox(QStringLiteral("Method Options"), this);
    auto* m = new QVBoxLayout(method);
    m->addWidget(new QLabel(QStringLiteral("Use the following session name:"), method));
    FSessionName = new QLineEdit(method);
    FSessionName->setObjectName(QStringLiteral("edtSessionName"));
    m->addWidget(FSessionName);
    m->addWidget(new QLabel(QStringLiteral("Use the following log level:"), method));
    FLogLevel = LevelBox(method, "cbxLogLevel");
    m->addWidget(FLogLevel);
    FUseTrackMethod = check(method, m, "chkUseTrackMethod", "Use TrackMethod instead of Enter\\LeaveMethod");
    layout->addWidget(method);
    layout->addWidget(OkCancel(this, QStringLiteral("OK"), QStringLiteral("btnOK")));
    // Enables or disables the project-type radios whenever the uses check box is toggled.
    connect(FInstrumentUses, &QCheckBox::toggled, this, [this] { UpdateProjectTypes(); });
}

void TOptionsForm::Fill(const TVlPluginOptions& o) {
    FReplaceSessionNames->setChecked(o.FOptionReplaceSessionName);
    FBlankLines->setChecked(o.FOptionAddBlankLines);
    FReplaceParams->setChecked(o.FOptionReplaceParams);
    FAskForSessionName->setChecked(o.FOptionAskForSessionName);
    FInstrumentUses->setChecked(o.FOptionInstrumentUses);
    // The project type indexes the radio array directly.
    FTypes[o.FOptionProjectType]->setChecked(true);
    FIgnoreInline->setChecked(o.FOptionIgnoreInline);
    FSessionName->setText(o.FOptionSessionName);
    // A level outside 0..6 shows as "None": 9 gives index 0.
    FLogLevel->setCurrentIndex(o.FOptionLogLevel >= 0 && o.FOptionLogLevel <= 6 ? o.FOptionLogLevel : 0);
    FUseTrackMethod->setChecked(o.FOptionUseTrackMethod);
    // Called explicitly because toggled fires only when the check actually changes, so the radios'
    // enabled state could otherwise lag behind.
    UpdateProjectTypes();
}

void TOptionsForm::Take(TVlPluginOptions& o) const {
    o.FOptionReplaceSessionName = FReplaceSessionNames->isChecked();
    o.FOptionAddBlankLines = FBlankLines->isChecked();
    o.FOptionReplaceParams = FReplaceParams->isChecked();
    o.FOptionAskForSessionName = FAskForSessionName->isChecked();
    o.FOptionInstrumentUses = FInstrumentUses->isChecked();
    // When no radio is checked the options keep their project type.
    for (int i = 0; i < 4; ++i) {
        if (FTypes[i]->isChecked())
            o.FOptionProjectType = static_cast<TVlProjectType>(i);
    }
    o.FOptionIgnoreInline = FIgnoreInline->isChecked();
    // Stored trimmed, so "  Main " is saved as "Main".
    o.FOptionSessionName = FSessionName->text().trimmed();
    o.FOptionLogLevel = FLogLevel->currentIndex();
    o.FOptionUseTrackMethod = FUseTrackMethod->isChecked();
}

void TOptionsForm::accept() {
    // Keeps the dialog open with the field focused while the name is blank or not an identifier.
    if (SessionNameTaken(*FSessionName))
        QDialog::accept();
}

void TOptionsForm::UpdateProjectTypes() {
    // Disabled radios keep their checked state, so Take still reads a type while the uses check
    // box is off.
    for (QRadioButton* type : FTypes)
        type->setEnabled(FInstrumentUses->isChecked());
}

// ---- Select Options

std::optional<QString> SessionNameError(const QString& name) {
    // The checks run on the trimmed name, and the error message quotes it trimmed.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("You need to enter a session name!");
    // The name becomes code: "<name>.EnterMethod(...)".
    if (!VlIsValidSessionName(trimmed))
        return QStringLiteral("The session name \"%1\" is not a valid identifier.").arg(trimmed);
    return std::nullopt;
}

TSelectOptionsForm::TSelectOptionsForm(const QStringList& existingNames, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectOptionsForm"));
    setWindowTitle(QStringLiteral("Select Options"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Session name:"), this));
    FSessionName = new QLineEdit(this);
    FSessionName->setObjectName(QStringLiteral("edtSessionName"));
    layout->addWidget(FSessionName);
    layout->addWidget(new QLabel(QStringLiteral("Existing session names:"), this));
    FExisting = new QListWidget(this);
    FExisting->setObjectName(QStringLiteral("lbxSessionNames"));
    FExisting->addItems(existingNames);
    layout->addWidget(FExisting);
    layout->addWidget(new QLabel(QStringLiteral("Log level:"), this));
    FLogLevel = LevelBox(this, "cbxLogLevel");
    layout->addWidget(FLogLevel);
    layout->addWidget(OkCancel(this, QStringLiteral("OK"), QStringLiteral("btnOK")));
    // Both widgets are filtered so that Up and Down move focus between the field and the list.
    FSessionName->installEventFilter(this);
    FExisting->installEventFilter(this);
    connect(FExisting, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Null when the current row is cleared, as eventFilter does; the field then keeps its
        // text.
        if (item != nullptr)
            FSessionName->setText(item->text());
    });
    // A click also copies the text, since clicking the item that is already current raises no
    // currentItemChanged.
    connect(FExisting, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FSessionName->setText(item->text()); });
}

void TSelectOptionsForm::SetSessionName(const QString& name) { FSessionName->setText(name); }
// Trimmed, as in TOptionsForm::Take.
QString TSelectOptionsForm::SessionName() const { return FSessionName->text().trimmed(); }
void TSelectOptionsForm::SetLevelIndex(int32_t index) { FLogLevel->setCurrentIndex(index); }
int32_t TSelectOptionsForm::LevelIndex() const { return FLogLevel->currentIndex(); }

void TSelectOptionsForm::accept() {
    if (SessionNameTaken(*FSessionName))
        QDialog::accept();
}

bool TSelectOptionsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return QDialog::eventFilter(watched, event);
    // From the field, Up jumps to the last row and Down to the first: with 3 names, Up selects row
    // 2.
    const int count = FExisting->count();
    if (watched == FSessionName) {
        if (count > 0) {
            FExisting->setFocus();
            FExisting->setCurrentRow(key == Qt::Key_Up ? count - 1 : 0);
        }
        // With an empty list the key is still swallowed, so the field's cursor does not move.
        return true;
    }
    if (watched == FExisting) {
        const int row = FExisting->currentRow();
        // Up on the first row or Down on the last row leaves the list for the field; the cleared
        // row lets the next arrow from the field start at an end again.
        if ((key == Qt::Key_Up && row == 0) || (key == Qt::Key_Down && row == count - 1)) {
            FExisting->setCurrentRow(-1);
            FExisting->clearSelection();
            FSessionName->setFocus();
            return true;
        }
    }
    // Other arrow presses in the list fall through to the default handling, which moves within the
    // list.
    return QDialog::eventFilter(watched, event);
}

// ---- Progress

TProgressForm::TProgressForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Updating Source Code"));
    auto* layout = new QVBoxLayout(this);
    // Placeholder texts until the first SetTexts.
    FTop = new QLabel(QStringLiteral("Updating <Identifier>..."), this);
    FTop->setObjectName(QStringLiteral("lblTop"));
    FTop->setTextFormat(Qt::PlainText);
    FBar = new QProgressBar(this);
    FBar->setObjectName(QStringLiteral("pbProgress"));
    FBottom = new QLabel(QStringLiteral("Function 1 of 1"), this);
    FBottom->setObjectName(QStringLiteral("lblBottom"));
    FBottom->setTextFormat(Qt::PlainText);
    layout->addWidget(FTop);
    layout->addWidget(FBar);
    layout->addWidget(FBottom);
    setMinimumWidth(360);
}

void TProgressForm::SetTexts(const QString& top, const QString& bottom) {
    FTop->setText(top);
    FBottom->setText(bottom);
}

void TProgressForm::SetPosition(int32_t position, int32_t maximum) {
    // The maximum is set before the value, so a value above the old maximum is not clamped: 150 of
    // 200 after a maximum of 100.
    FBar->setMaximum(maximum);
    FBar->setValue(position);
}

// ---- About

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutForm"));
    // The box is white in any palette, as the builder's is, so its texts are dark in any palette.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    // Needed for the white Window colour to be painted behind the frame's children.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(palette);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    auto* top = new QHBoxLayout;
    auto* logo = new QSvgWidget(frame);
    logo->setObjectName(QStringLiteral("Logo"));
    // The logo is drawn from SVG data given by the in-house logo unit.
    logo->load(inhouse::ProductLogoSvg());
    logo->setFixedSize(64, 64);
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addSpacing(12);
    auto* texts = new QVBoxLayout;
    top->addLayout(texts, 1);
    layout->addLayout(top);
    auto* title = new QLabel(QStringLiteral("Varlo Pellan IDE Plugin"), frame);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    // A link takes the application palette's colour, light in a dark one: the logo's blue instead.
    auto* link = new QLabel(QStringLiteral("<a href=\"https://www.maltrey.example/\" style=\"color: #1f5fa8\">"
                                           "www.maltrey.example</a>"),
                            frame);
    link->setObjectName(QStringLiteral("lblLink"));
    link->setTextFormat(Qt::RichText);
    // Mouse only; since QLabel does not open links by itself unless told to, linkActivated hands
    // the URL to the desktop opener.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this, [](const QString& url) { inhouse::OpenUrlWithDesktop(QUrl(url)); });
    texts->addWidget(link);
    texts->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), frame);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // OK is the only way out of the frameless box, apart from Escape, which QDialog handles as
    // reject.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

} // namespace varlo::plugin
