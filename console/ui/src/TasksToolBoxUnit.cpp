/*
 * A start-page toolbox with three panels in a scroll area: recent log files, a quick search box,
 * and "Help With" cards of links for each client library. ArrangePanels places the panels from the
 * viewport size, and it runs again when the viewport resizes and when fonts, heights or the recent
 * rows change. Clicks on labels and Enter in the search box come through eventFilter and go out
 * through the FOn callbacks for loading a log, finding and showing the find window, while help
 * links are opened here. The card links are built from the examples and sources folders, and
 * buttons whose links HelpLinkShown rejects are hidden. That check runs again on every show.
 */
#include "ui/TasksToolBoxUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/ConstUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/ElidedLabelUnit.h"
#include "ui/FindUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("TasksToolBox");

namespace ui {

namespace {

// The full file name is stored on both the icon and the label of a recent row. eventFilter treats
// any clicked object that carries this property as a request to load that file.
constexpr const char* kFileNameProperty = "varloFileName";
// Pixels between the bottom of the dropdown label and the top of the card menu.
constexpr int kCardMenuGap = 10;

// Object-name stems of the cards, in THelpCard order.
constexpr const char* kCardNames[console::kHelpCardCount] = {"DotNet", "Python", "Pellan", "Java"};

// Every kind other than a help topic or a folder gets the web icon, hkNone included.
QString LinkIconPath(console::THelpLinkKind kind) {
    switch (kind) {
    case console::hkHelpTopic:
        return QStringLiteral("toolbox/help-topic");
    case console::hkFolder:
        return QStringLiteral("toolbox/help-folder");
    default:
        return QStringLiteral("toolbox/help-web");
    }
}

QFrame* Bevel(QWidget* parent) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

bool IsFolder(const QString& folder) {
    return QFileInfo(folder).isDir();
}

// Only the release of the left button counts as a click.
bool IsLeftClick(QEvent* event) {
    return event->type() == QEvent::MouseButtonRelease &&
           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

TTasksToolBox::TTasksToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("TasksToolBox"));
    SetHelpContext(kHelpContext);
    // These folders are used until SetHelpFolders replaces them.
    FExamplesFolder = console::Constants().ExamplesFolder;
    FSourcesFolder = console::Constants().ExampleSourcesFolder;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FScrollBox = new QScrollArea(this);
    FScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    FScrollBox->setFrameShape(QFrame::NoFrame);
    // The scroll area does not resize the base panel; ArrangePanels sets its size. With no
    // horizontal bar, the width follows the viewport.
    FScrollBox->setWidgetResizable(false);
    FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(FScrollBox);
    FBasePanel = new QWidget;
    FBasePanel->setObjectName(QStringLiteral("BasePanel"));
    FRecentFilesPanel = CreateRecentFilesPanel(FBasePanel);
    FQuickSearchPanel = CreateQuickSearchPanel(FBasePanel);
    FGettingStartedPanel = CreateGettingStartedPanel(FBasePanel);
    FScrollBox->setWidget(FBasePanel);
    // The panels follow the room the scroll box gives, not a layout.
    FScrollBox->viewport()->installEventFilter(this);

    // An action group is exclusive by default, so only one card action is checked at a time.
    FCardActionGroup = new QActionGroup(this);
    for (int i = 0; i < console::kHelpCardCount; ++i) {
        const auto card = static_cast<console::THelpCard>(i);
        auto* action = new QAction(console::HelpCardCaption(card), this);
        action->setObjectName(QString::fromLatin1(kCardNames[i]) + QStringLiteral("CardAction"));
        action->setCheckable(true);
        SetHint(action, QStringLiteral("Help With %1|Show the help links for %1").arg(action->text()));
        FCardActionGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, card] { SetCard(card); });
        // The actions are stored by card number, which is how SetCard finds the one to check.
        FCardActions[static_cast<size_t>(i)] = action;
    }
    // The pages must exist before SetCard selects one by index.
    BuildCards();
    SetCard(console::hcDotNet);
    ApplyFonts();
    ImagesChanged();
    FollowAppearance();
    // Runs last so the size hints already reflect the fonts and icons.
    ArrangePanels();
}

QLabel* TTasksToolBox::Title(const QString& caption, QWidget* parent) {
    VL_METHOD();
    // Too narrow a toolbox cuts a title with "…"; the tooltip shows it whole.
    auto* title = new TElidedLabel(parent, caption);
    title->setToolTip(caption);
    // Every label in FTitles gets the bold title font in ApplyFonts.
    FTitles << title;
    return title;
}

QWidget* TTasksToolBox::CreateRecentFilesPanel(QWidget* parent) {
    VL_METHOD();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("RecentFilesPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(Title(QStringLiteral("Recent Logs"), panel));
    layout->addWidget(Bevel(panel));
    // A fixed number of rows is made once. Each stays hidden until UpdateRecentLogFiles gives it a
    // file.
    for (int i = 0; i < console::kRecentLogRowCount; ++i) {
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("RecentLogFilePanel%1").arg(i + 1));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 2, 0, 2);
        auto* image = new QLabel(row);
        image->setObjectName(QStringLiteral("RecentLogFileImage%1").arg(i + 1));
        // Plain text: file names come from outside.
        auto* label = new TElidedLabel(row);
        label->setObjectName(QStringLiteral("RecentLogFileLabel%1").arg(i + 1));
        label->setForegroundRole(QPalette::Link);
        // A long name is cut with "…" at the panel's edge instead of widening the toolbox.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The icon and the label both react to clicks, through eventFilter.
        for (QLabel* clickable : {image, static_cast<QLabel*>(label)}) {
            clickable->setCursor(Qt::PointingHandCursor);
            clickable->installEventFilter(this);
        }
        rowLayout->addWidget(image);
        rowLayout->addWidget(label, 1);
        row->hide();
        layout->addWidget(row);
        FRecentPanels[static_cast<size_t>(i)] = row;
        FRecentImages[static_cast<size_t>(i)] = image;
        FRecentLabels[static_cast<size_t>(i)] = label;
    }
    layout->addStretch(1);
    return panel;
}

QWidget* TTasksToolBox::CreateQuickSearchPanel(QWidget* parent) {
    VL_METHOD();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("QuickSearchPanel"));
    auto* layout = new QVBoxLayout(panel);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(Title(QStringLiteral("Search"), panel));
    // A link in the palette's link colour, which follows the style (rich text would not).
    FMoreLabel = new QLabel(QStringLiteral("(more...)"), panel);
    FMoreLabel->setObjectName(QStringLiteral("MoreLabel"));
    FMoreLabel->setTextFormat(Qt::PlainText);
    FMoreLabel->setForegroundRole(QPalette::Link);
    FMoreLabel->setCursor(Qt::PointingHandCursor);
    FMoreLabel->setToolTip(QStringLiteral("Open the Find dialog"));
    FMoreLabel->installEventFilter(this);
    titleRow->addWidget(FMoreLabel);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    layout->addWidget(Bevel(panel));

    auto* searchRow = new QHBoxLayout;
    FQuickSearchBox = new QComboBox(panel);
    FQuickSearchBox->setObjectName(QStringLiteral("QuickSearchBox"));
    FQuickSearchBox->setEditable(true);
    // Typed text is never added as an item; the items come only from UpdateQuickSearchHistory.
    FQuickSearchBox->setInsertPolicy(QComboBox::NoInsert);
    FQuickSearchBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FQuickSearchBox->setMinimumContentsLength(8);
    FQuickSearchBox->setToolTip(
        QStringLiteral("Search the titles of the active view; Enter finds the next one"));
    // Enter is taken before the box sees it, so it neither beeps nor adds an item.
    FQuickSearchBox->installEventFilter(this);
    FQuickSearchBox->lineEdit()->installEventFilter(this);
    // Each edit goes to FQuickSearch, whose Request later decides between a new find and a
    // find-next.
    connect(FQuickSearchBox, &QComboBox::editTextChanged, this,
            [this](const QString& text) { FQuickSearch.TextEdited(text); });
    FQuickSearchAction = new QAction(QStringLiteral("Quick Search"), this);
    FQuickSearchAction->setObjectName(QStringLiteral("QuickSearchAction"));
    SetHint(FQuickSearchAction, QStringLiteral("Quick Search|Find the title in the active view"));
    connect(FQuickSearchAction, &QAction::triggered, this, &TTasksToolBox::QuickSearch);
    FFindImage = new QToolButton(panel);
    FFindImage->setObjectName(QStringLiteral("FindImage"));
    FFindImage->setAutoRaise(true);
    FFindImage->setDefaultAction(FQuickSearchAction);
    FFindImage->setToolButtonStyle(Qt::ToolButtonIconOnly);
    searchRow->addWidget(FQuickSearchBox, 1);
    searchRow->addWidget(FFindImage);
    layout->addLayout(searchRow);
    layout->addStretch(1);
    return panel;
}

QWidget* TTasksToolBox::CreateGettingStartedPanel(QWidget* parent) {
    VL_METHOD();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("GettingStartedPanel"));
    auto* layout = new QVBoxLayout(panel);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(Title(QStringLiteral("Help With:"), panel));
    // The card's short name stays whole; the title beside it gives way.
    FHelpDropdownLabel = new QLabel(panel);
    FHelpDropdownLabel->setTextFormat(Qt::PlainText);
    // Added to FTitles so the card name uses the same font as the title beside it.
    FTitles << FHelpDropdownLabel;
    FHelpDropdownLabel->setObjectName(QStringLiteral("HelpDropdownLabel"));
    FHelpDropdownLabel->setForegroundRole(QPalette::Link);
    FHelpDropdownLabel->setCursor(Qt::PointingHandCursor);
    FHelpDropdownLabel->setToolTip(QStringLiteral("Choose the client library"));
    FHelpDropdownLabel->installEventFilter(this);
    titleRow->addWidget(FHelpDropdownLabel);
    FHelpDropdownImage = new QToolButton(panel);
    FHelpDropdownImage->setObjectName(QStringLiteral("HelpDropdownImage"));
    FHelpDropdownImage->setAutoRaise(true);
    FHelpDropdownImage->setToolTip(FHelpDropdownLabel->toolTip());
    connect(FHelpDropdownImage, &QToolButton::clicked, this, &TTasksToolBox::ShowCardMenu);
    titleRow->addWidget(FHelpDropdownImage);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    layout->addWidget(Bevel(panel));
    FCardPanel = new QStackedWidget(panel);
    FCardPanel->setObjectName(QStringLiteral("CardPanel"));
    layout->addWidget(FCardPanel);
    layout->addStretch(1);
    return panel;
}

void TTasksToolBox::BuildCards() {
    VL_METHOD();
    // One page per card, in card order, so a page's stack index equals its card number.
    for (int i = 0; i < console::kHelpCardCount; ++i) {
        const auto card = static_cast<console::THelpCard>(i);
        TCard& entry = FCards[static_cast<size_t>(i)];
        entry.Links = console::HelpCardLinks(card, FExamplesFolder, FSourcesFolder);
        auto* page = new QWidget(FCardPanel);
        page->setObjectName(QString::fromLatin1(kCardNames[i]) + QStringLiteral("Card"));
        auto* group = new QWidget(page);
        group->setObjectName(QString::fromLatin1(kCardNames[i]) + QStringLiteral("ButtonGroup"));
        auto* buttons = new QVBoxLayout(group);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(2);
        // Each link gets one button, and the index b links button, link and OpenLink's argument
        // together.
        for (size_t b = 0; b < entry.Links.size(); ++b) {
            auto* button = new QToolButton(group);
            button->setObjectName(QString::fromLatin1(kCardNames[i]) + QStringLiteral("Button%1").arg(b));
            button->setText(entry.Links[b].Caption);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(24, 24));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Uses the current FButtonHeight; SetButtonHeight changes it later for every button.
            button->setFixedHeight(FButtonHeight);
            const console::THelpLink& link = entry.Links[b];
            button->setToolTip(link.Kind == console::hkHelpTopic ? QStringLiteral("Open the help topic")
                               : link.Kind == console::hkFolder  ? QStringLiteral("Open the folder")
                                                                 : QStringLiteral("Open the web page"));
            // The lambda captures the card and index rather than the link, so OpenLink reads
            // whatever Links holds at the time of the click.
            connect(button, &QToolButton::clicked, this, [this, card, b] { OpenLink(card, b); });
            buttons->addWidget(button);
            entry.Buttons.push_back(button);
        }
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(group);
        pageLayout->addStretch(1);
        FCardPanel->addWidget(page);
    }
    UpdateHelpLinks();
}

void TTasksToolBox::Init(const console::TConfigFile& config) {
    VL_METHOD();
    QStringList history;
    // The quick search list shares the find dialog's history section.
    config.LoadUtf8Strings(TFindForm::kHistorySection, history);
    UpdateQuickSearchHistory(history);
}

void TTasksToolBox::UpdateFont(const console::TConfigFile&) {
    VL_METHOD();
    ApplyFonts();
}

void TTasksToolBox::ApplyFonts() {
    VL_METHOD();
    QFont base = font();
    inhouse::TOstrelPlatform::AssignDefaultFont(base);
    setFont(base);
    QFont title = base;
    title.setBold(true);
    // Titles are bold and 1.2 times the base size; for example, 10 pt becomes 12 pt.
    title.setPointSizeF(base.pointSizeF() * 1.2);
    for (QLabel* label : FTitles)
        label->setFont(title);
    ArrangePanels();
}

void TTasksToolBox::UpdateRecentLogFiles(const QStringList& files) {
    VL_METHOD();
    // Rows beyond the number of panels are not shown, and panels beyond the rows are hidden.
    const std::vector<console::TRecentLogRow> rows = console::RecentLogRows(files);
    for (size_t i = 0; i < FRecentPanels.size(); ++i) {
        TElidedLabel* label = FRecentLabels[i];
        // A hidden row keeps its old text and file property, but a hidden widget gets no clicks.
        if (i < rows.size()) {
            label->SetWholeText(rows[i].Caption);
            // Tooltips take rich text: the name is shown as it is.
            label->setToolTip(Qt::convertFromPlainText(rows[i].FileName, Qt::WhiteSpaceNoWrap));
            label->setProperty(kFileNameProperty, rows[i].FileName);
            FRecentImages[i]->setProperty(kFileNameProperty, rows[i].FileName);
        }
        FRecentPanels[i]->setVisible(i < rows.size());
    }
    ArrangePanels();
}

void TTasksToolBox::UpdateQuickSearchHistory(const QStringList& items) {
    VL_METHOD();
    // The text being searched stays, and replacing the items is no edit of it.
    const QSignalBlocker blocker(FQuickSearchBox);
    const QString text = FQuickSearchBox->currentText();
    FQuickSearchBox->clear();
    FQuickSearchBox->addItems(items);
    FQuickSearchBox->setEditText(text);
}

QStringList TTasksToolBox::QuickSearchHistory() const {
    VL_METHOD();
    QStringList items;
    for (int i = 0; i < FQuickSearchBox->count(); ++i)
        items << FQuickSearchBox->itemText(i);
    return items;
}

void TTasksToolBox::QuickSearch() {
    VL_METHOD();
    const QString text = FQuickSearchBox->currentText();
    // qrNothing leaves both callbacks uncalled.
    switch (FQuickSearch.Request(text)) {
    case console::TQuickSearch::qrFind:
        if (FOnQuickSearchFind)
            FOnQuickSearchFind(text);
        break;
    case console::TQuickSearch::qrFindNext:
        if (FOnQuickSearchFindNext)
            FOnQuickSearchFindNext();
        break;
    case console::TQuickSearch::qrNothing:
        break;
    }
}

bool TTasksToolBox::SearchBoxHasFocus() const {
    VL_METHOD();
    const QWidget* focus = QApplication::focusWidget();
    // The focus may be on the box's line edit, which is a child of the box.
    return focus && (focus == FQuickSearchBox || FQuickSearchBox->isAncestorOf(focus));
}

void TTasksToolBox::SetCard(console::THelpCard card) {
    VL_METHOD();
    FCard = card;
    // The card value is used as the stack index, which matches the page order in BuildCards.
    FCardPanel->setCurrentIndex(card);
    FHelpDropdownLabel->setText(console::HelpCardCaption(card));
    FCardActions[card]->setChecked(true);
}

QPoint TTasksToolBox::CardMenuPosition() const {
    VL_METHOD();
    const QPoint label = FHelpDropdownLabel->mapTo(FGettingStartedPanel, QPoint(0, 0));
    // Places the menu just below the dropdown label, kCardMenuGap pixels down, in global
    // coordinates.
    return FGettingStartedPanel->mapToGlobal(
        QPoint(label.x(), label.y() + FHelpDropdownLabel->height() + kCardMenuGap));
}

void TTasksToolBox::ShowCardMenu() {
    VL_METHOD();
    // Nothing happens when there is no popup menu.
    if (QMenu* menu = PopupMenu())
        menu->popup(CardMenuPosition());
}

void TTasksToolBox::SetHelpFolders(const QString& examplesFolder, const QString& sourcesFolder) {
    VL_METHOD();
    FExamplesFolder = examplesFolder;
    FSourcesFolder = sourcesFolder;
    // Only the links are rebuilt; the buttons stay as they are, and their visibility is worked out
    // again.
    for (int i = 0; i < console::kHelpCardCount; ++i)
        FCards[static_cast<size_t>(i)].Links =
            console::HelpCardLinks(static_cast<console::THelpCard>(i), FExamplesFolder, FSourcesFolder);
    UpdateHelpLinks();
}

void TTasksToolBox::UpdateHelpLinks() {
    VL_METHOD();
    for (TCard& card : FCards)
        for (size_t b = 0; b < card.Buttons.size(); ++b)
            card.Buttons[b]->setHidden(!console::HelpLinkShown(card.Links[b], &IsFolder));
}

void TTasksToolBox::OpenLink(console::THelpCard card, size_t index) {
    VL_METHOD();
    const console::THelpLink& link = FCards[card].Links[index];
    bool opened = false;
    switch (link.Kind) {
    case console::hkWebPage:
        // A web link opens only if IsWebPageAddress accepts its target.
        opened = console::IsWebPageAddress(link.Target) && TUiUtils::OpenUrl(window(), link.Target);
        break;
    case console::hkHelpTopic:
        opened = TUiUtils::ShowHelp(link.HelpTopic);
        break;
    case console::hkFolder:
        // The folder may have gone since the card was shown: then the link goes too.
        if (!IsFolder(link.Target)) {
            UpdateHelpLinks();
            return;
        }
        opened = TUiUtils::OpenLocalFile(link.Target);
        break;
    case console::hkNone:
        return;
    }
    // The error names the help URL for a topic and the target for anything else.
    if (!opened)
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Could not open \"%1\".")
                                            .arg(link.Kind == console::hkHelpTopic
                                                     ? TUiUtils::HelpUrl(link.HelpTopic).toString()
                                                     : link.Target));
}

void TTasksToolBox::SetButtonHeight(int height) {
    VL_METHOD();
    FButtonHeight = height;
    for (TCard& card : FCards)
        for (QToolButton* button : card.Buttons)
            button->setFixedHeight(height);
    ArrangePanels();
}

void TTasksToolBox::SetQuickSearchPanelHeight(int height) {
    VL_METHOD();
    FQuickSearchHeight = height;
    ArrangePanels();
}

void TTasksToolBox::ArrangePanels() {
    VL_METHOD();
    const QSize room = FScrollBox->viewport()->size();
    // The tallest preferred height among the three panels.
    const int needed =
        std::max({FRecentFilesPanel->sizeHint().height(), FQuickSearchPanel->sizeHint().height(),
                  FGettingStartedPanel->sizeHint().height()});
    const console::TStartPagePanels panels = console::ArrangeStartPagePanels(
        room.width(), room.height(), FRecentFilesPanel->sizeHint().height(),
        std::max(FQuickSearchHeight, FQuickSearchPanel->minimumSizeHint().height()), needed);
    FRecentFilesPanel->setGeometry(panels.RecentFiles);
    FQuickSearchPanel->setGeometry(panels.QuickSearch);
    FGettingStartedPanel->setGeometry(panels.GettingStarted);
    // The base panel takes the computed content height, so the scroll area scrolls when that is
    // taller than the viewport.
    FBasePanel->resize(room.width(), panels.ContentHeight);
}

void TTasksToolBox::showEvent(QShowEvent* event) {
    // Example folders may have come or gone while the toolbox was hidden.
    UpdateHelpLinks();
    TToolBoxBaseFrame::showEvent(event);
}

void TTasksToolBox::ImagesChanged() {
    VL_METHOD();
    // One 16 by 16 pixmap is shared by every recent row.
    const QPixmap logFile = ToolBoxIcon(QStringLiteral("toolbox/log-file")).pixmap(16, 16);
    for (QLabel* image : FRecentImages)
        image->setPixmap(logFile);
    FQuickSearchAction->setIcon(ToolBoxIcon(QStringLiteral("toolbox/find")));
    FHelpDropdownImage->setIcon(ToolBoxIcon(QStringLiteral("toolbox/menu-down")));
    for (TCard& card : FCards)
        for (size_t b = 0; b < card.Buttons.size(); ++b)
            card.Buttons[b]->setIcon(ToolBoxIcon(LinkIconPath(card.Links[b].Kind)));
}

bool TTasksToolBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FScrollBox->viewport()) {
        if (event->type() == QEvent::Resize)
            ArrangePanels();
        // A viewport resize is still passed on to the base class after the panels are arranged.
        return TToolBoxBaseFrame::eventFilter(watched, event);
    }
    if (watched == FQuickSearchBox || watched == FQuickSearchBox->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Both the main Return key and the keypad Enter key start a search.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                QuickSearch();
                return true;
            }
        }
        return TToolBoxBaseFrame::eventFilter(watched, event);
    }
    // A left click on the card name opens the same menu as the dropdown button.
    if (watched == FHelpDropdownLabel && IsLeftClick(event)) {
        ShowCardMenu();
        return true;
    }
    if (watched == FMoreLabel && IsLeftClick(event)) {
        if (FOnShowFindWindow)
            FOnShowFindWindow();
        return true;
    }
    // Any other watched object that carries a file name is one of the recent-file icons or labels.
    if (IsLeftClick(event)) {
        const QVariant file = watched->property(kFileNameProperty);
        if (file.isValid()) {
            // Loading rebuilds these rows; it starts once the click is over.
            QMetaObject::invokeMethod(
                this,
                [this, name = file.toString()] {
                    if (FOnLoadLogFile)
                        FOnLoadLogFile(name);
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return TToolBoxBaseFrame::eventFilter(watched, event);
}

} // namespace ui
