#!/usr/bin/env python3
"""Opens a method scope (VL_METHOD) as the first line of every function defined in the
console's and the in-house units' source files, and gives each file its unit's session
(VL_UNIT_SESSION) and the header.

    scripts/add-method-scopes.py [--check] [files...]

Without files it walks the folders below. Re-running it changes nothing that has its
scope already, so it is safe after merges; a file with nothing to add is left as it is.
--check lists the files it would change (a scope to add or to drop) and exits 1 if there are any.

The scopes are for what runs once per user command, per dialog, per connection or per load;
none where it runs per packet, per entry, per row, per field or per character, where a scope
fills the self-log's parts (5 MB x 5) within minutes and rotates its start away. So, by
construction:
- in the modules of PER_ITEM_MODULES (packets, readers, stores, rules, search, go-to, sort,
  formats, times, payloads, the in-house containers and streams) only their named entry points;
- nowhere a function local to its file (static, or in a namespace without a name, also a
  class's member there) unless LOCAL_ENTRY_POINTS names it, nor an operator: these are helpers
  that their file's scoped functions call, often per item;
- nowhere Qt's per-event, per-paint and per-cell calls (PER_EVENT, PER_EVENT_PATTERN), the
  calls of PER_ITEM elsewhere, nor those of EXCLUDED, which run inside a call of the automatic
  instance or toggle it;
- nor lambdas and functions local to a function body, constexpr and consteval functions (no
  static in them), extern "C" functions (the only one is a signal handler).
A function left out that has a scope loses it.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

FOLDERS = ["console/core/src", "console/cloud/src", "console/ui/src", "console/web/src", "console/web/loader",
           "console/app", "inhouse/core/src", "inhouse/widgets/src"]

# Not part of a program that links the library, or test code.
SKIPPED_FILES = {
    "console/app/GrabScreen.cpp",  # a screenshot tool that links only Qt
    "console/web/loader/WebViewerLoaderTest.cpp",
}

# Functions that must not open a scope, by file and name as written in the definition.
EXCLUDED = {
    # The self-log's filter runs inside the instance's send; a scope there would send again.
    ("console/core/src/LoggingUnit.cpp", "SelfLogFilterCancels"),
    # Called by the self-log's record handler while it sends.
    ("console/core/src/LoggingUnit.cpp", "ConsoleSession"),
    # They switch the instance on and off: the enter or the leave would be missing.
    ("console/core/src/LoggingUnit.cpp", "InitLogging"),
    ("console/core/src/LoggingUnit.cpp", "DoneLogging"),
    # The path of every record into the self-log.
    ("console/core/src/SelfLogHookUnit.cpp", "SetSelfLogHandler"),
    ("console/core/src/SelfLogHookUnit.cpp", "SelfLog"),
    # The path of every entry of a load or a live stream, a few calls per entry each: with a
    # scope each, a load of millions ran a fifth more instructions.
    ("console/core/src/ViewUnit.cpp", "Changed"),
    ("console/core/src/ViewUnit.cpp", "AddLogEntry"),
    ("console/core/src/ViewManagerUnit.cpp", "NewLogEntry"),
    ("console/core/src/ProjectUnit.cpp", "NewPacket"),
    ("console/ui/src/ProgressUnit.cpp", "CancelClicked"),
}

# The modules that run per packet, per entry, per row, per field or per character: no function
# in them opens a scope but their entry points, named as written in the definitions (what a
# command, a dialog, a connection or a load calls once). A function added to one has no scope
# until it is named here.
PER_ITEM_MODULES = {
    # Packets, their kinds and their readers: per packet, per field, per byte.
    "console/core/src/PacketUnit.cpp": set(),
    "console/core/src/PacketKinds.cpp": set(),
    "console/core/src/ByteReaders.cpp": {
        "TDeviceReader::TDeviceReader", "TDeviceReader::~TDeviceReader", "TSocketReader::TSocketReader",
        "TSocketReader::~TSocketReader", "TSocketReader::Stop",
    },
    "console/core/src/PacketBatchReaderUnit.cpp": {
        "TPacketBatchReader::TPacketBatchReader", "TPacketBatchReader::~TPacketBatchReader",
        "TPacketBatchReader::Stop", "TPacketBatchReader::ReadStream",
    },
    "console/core/src/PacketSchedulerUnit.cpp": {
        "TPacketDispatcher::TPacketDispatcher", "TPacketDispatcher::~TPacketDispatcher",
        "TPacketDispatcher::FreeSingleton", "TPacketDispatcher::Start", "TPacketDispatcher::Stop",
        "TPacketDispatcher::Execute",
    },
    "console/core/src/IntakeUnit.cpp": {"TPacketIntake::AcceptChanged", "TPacketIntake::LockForAction"},
    "console/core/src/InstanceCounterUnit.cpp": {"TInstanceCounter::Clear", "TInstanceCounter::Fill"},
    # The stores: entries, their memory, the packets' list, the views' rows.
    "console/core/src/LogEntryUnit.cpp": {
        "TLogEntryIDManager::Reset", "TDeferredLogEntryIDs::TDeferredLogEntryIDs",
        "TDeferredLogEntryIDs::~TDeferredLogEntryIDs",
    },
    "console/core/src/EntryArenaUnit.cpp": {"TEntryArenaScope::TEntryArenaScope", "TEntryArenaScope::~TEntryArenaScope"},
    "console/core/src/PacketStoreUnit.cpp": {
        "TPacketManager::Insert", "TPacketManager::Clear", "TPacketManager::ClearPacketType",
        "TPacketManager::DeleteList", "TPacketManager::Sort",
    },
    # The rows' expansion and selection run at every selection change, per ancestor of the row.
    "console/core/src/ViewRowsUnit.cpp": {"TViewRows::Clear"},
    "console/core/src/ViewStreamUnit.cpp": {"TViewStreamReader::TViewStreamReader"},
    "console/core/src/ProcessFlowStoreUnit.cpp": {"TProcessFlowManager::Clear"},
    "console/core/src/WatchStoreUnit.cpp": {
        "TWatchManager::TWatchManager", "TWatchManager::Clear", "TWatchManager::GetSeriesNames",
        "TWatchManager::BuildLatestWatchesList",
    },
    "console/core/src/WatchListsUnit.cpp": {
        "TLatestWatches::TLatestWatches", "TLatestWatches::Attach", "TLatestWatches::Detach",
        "TLatestWatches::Clear", "TSelectedWatches::Fill", "WatchesCopyText",
    },
    "console/core/src/WatchesGraphEntriesUnit.cpp": {
        "TWatchesGraphEntries::TWatchesGraphEntries", "TWatchesGraphEntries::~TWatchesGraphEntries",
        "TWatchesGraphEntries::SetWatches", "TWatchesGraphEntries::AddEntry", "TWatchesGraphEntries::EditEntry",
        "TWatchesGraphEntries::DeleteEntry", "TWatchesGraphEntries::DeleteAll", "TWatchesGraphEntries::Clear",
        "TWatchesGraphEntries::FillEntryWatches", "TWatchesGraphEntries::NamesWithoutEntry",
        "TWatchesGraphEntries::CopyText", "TWatchesGraphEntries::SaveToStream",
        "TWatchesGraphEntries::LoadFromStream",
    },
    "console/core/src/ProcessFlowTreeUnit.cpp": {
        "TProcessFlowTree::TProcessFlowTree", "TProcessFlowTree::SetFormatters",
        "TProcessFlowTree::SetProcessFlowManager", "TProcessFlowTree::Detach", "TProcessFlowTree::Clear",
        "TProcessFlowTree::CopyText",
    },
    "console/core/src/IniFileUnit.cpp": {
        "TIniImage::LoadFromFile", "TIniImage::SaveToFile", "TIniImage::LoadFromBytes", "TIniImage::SaveToBytes",
    },
    # Rules, markers, search, go-to and sort: per entry or row they test or order.
    "console/core/src/ViewRulesUnit.cpp": {
        "TViewRules::Clear", "TViewRules::Assign", "TViewRules::SetTitle", "TViewRules::SetCaseSensitiveTitle",
        "TViewRules::LoadFromStream", "TViewRules::SaveToStream",
    },
    "console/core/src/MarkerUnit.cpp": {
        "TMarkerManager::Add", "TMarkerManager::Delete", "TMarkerManager::Move", "TMarkerManager::Clear",
        "TMarkerManager::Assign", "TMarkerManager::LoadFromStream", "TMarkerManager::SaveToStream",
    },
    "console/core/src/AutoViewRuleUnit.cpp": {
        "TAutoViewRuleManager::TAutoViewRuleManager", "TAutoViewRuleManager::~TAutoViewRuleManager",
        "TAutoViewRuleManager::Add", "TAutoViewRuleManager::Delete", "TAutoViewRuleManager::ResetTriggers",
        "TAutoViewRuleManager::Clear", "TAutoViewRuleManager::SetViews", "TAutoViewRuleManager::SetRootCategory",
        "TAutoViewRuleManager::CategoryDeleted", "TAutoViewRuleManager::LoadFromStream",
        "TAutoViewRuleManager::SaveToStream",
    },
    "console/core/src/ViewSearchUnit.cpp": {"TViewSearch::TViewSearch", "TViewSearch::RunToEnd"},
    "console/core/src/GotoUnit.cpp": {
        "TGotoTree::Methods", "TGotoTree::Times", "TGotoTree::FilterTime", "TGotoTree::FilterMethods",
        "TGotoTree::MatchingMethod", "SearchRangeDays", "SearchRangeTexts",
    },
    "console/core/src/SortPacketsUnit.cpp": {"SortProjectPackets"},
    # The export formats, printing and forwarding: per packet, per field, per character.
    "console/core/src/ExportFormatUnit.cpp": {"TExportFormat::TExportFormat", "TExporterFactory::GetExportFormat"},
    "console/core/src/CsvFormatUnit.cpp": {"TCsvFormat::WriteHeader"},
    "console/core/src/XmlFormatUnit.cpp": {"TXmlFormat::WriteHeader", "TXmlFormat::WriteFooter"},
    "console/core/src/HtmlFormatUnit.cpp": {
        "THtmlFormat::THtmlFormat", "THtmlFormat::WriteHeader", "THtmlFormat::WriteFooter",
    },
    "console/core/src/ExporterUnit.cpp": {"TLogExporter::TLogExporter", "TLogExporter::ExportLog"},
    "console/core/src/PrintLayoutUnit.cpp": {
        "TPrintMetrics::Compute", "PrintAllEntries", "PrintSelectedEntries", "PrintListing",
    },
    "console/core/src/ForwardUnit.cpp": {"TLogForwarder::ForwardLog", "ConnectPolled"},
    "console/ui/src/PrintUnit.cpp": {"PrintFont", "PrintMetricsFor", "PrintTime", "PrintEntries"},
    # Times, texts and payloads shown: per cell, per line, per field, per character.
    "console/core/src/DateTimeFormatUnit.cpp": set(),
    # The details and the viewers' payloads are made anew at every selection change.
    "console/core/src/DetailsFactsUnit.cpp": {
        "TDetailsFacts::TDetailsFacts", "TDetailsFacts::SetFormatters", "TDetailsFacts::CopyText",
    },
    "console/core/src/ViewerPayloadUnit.cpp": set(),
    "console/core/src/SourceHighlightUnit.cpp": {"ExportSourceToHtml", "ExportSourceToRtf"},
    "console/core/src/MultiValueListUnit.cpp": {
        "TMultiValueList::AddChoices", "TMultiValueList::SetText", "TMultiValueList::CheckAll",
        "TMultiValueList::Values",
    },
    "console/core/src/UtilsUnit.cpp": {
        "TUtils::ReadTextStream", "TUtils::GetTempFile", "TUtils::CopyFile", "TUtils::CopyDirectoryContent",
        "TUtils::SaveFileAtomically", "TUtils::CreateSetupMutexes", "TUtils::ReleaseSetupMutexes",
        "TUtils::GenerateExceptionReport", "TUtils::SaveExceptionFile", "TUtils::AddToHistory",
    },
    # The in-house containers, texts, formatting and streams: per lookup, per value, per read.
    "inhouse/core/src/OstrelHashesUnit.cpp": set(),
    "inhouse/core/src/OstrelStringPoolUnit.cpp": {
        "TOstrelStringPool::Initialize", "TOstrelStringPool::Clear", "TOstrelStringPool::Shutdown",
    },
    "inhouse/core/src/OstrelCsvUnit.cpp": {"TOstrelCsvParser::Parse"},
    "inhouse/core/src/OstrelSafeFormatUnit.cpp": {
        "FormatSettingsFromLocale", "SetThreadFormatLocale", "ClearThreadFormatLocale",
    },
    "inhouse/core/src/OstrelStreamsUnit.cpp": {
        "TDecryptStream::TDecryptStream", "TDecryptStream::~TDecryptStream",
        "TOstrelBufferedInputStream::TOstrelBufferedInputStream",
    },
    "inhouse/core/src/OstrelEventsUnit.cpp": {"TEvent::Add", "TEvent::Remove", "TEvent::Clear"},
    "inhouse/core/src/OstrelRegexUnit.cpp": {
        "TOstrelRegex::TryCompile", "TOstrelRegex::Compile", "TOstrelRegex::IsValidPattern",
    },
    # The graph: per value, per point drawn.
    "inhouse/widgets/src/OstrelGraphUnit.cpp": {
        "TOstrelGraph::TOstrelGraph", "TOstrelGraph::~TOstrelGraph", "TGraphModel::~TGraphModel",
        "TGraphModel::Add", "TGraphModel::Delete", "TGraphModel::Clear", "TGraphModel::SetResolution",
    },
}

# Functions local to their file elsewhere that a command, a dialog or a connection reaches with
# no scoped caller of the console's between (Qt calls them), by file.
LOCAL_ENTRY_POINTS = {
    "console/web/src/WebViewerUnit.cpp": {"acceptNavigationRequest", "createWindow"},
}

# Qt's per-event, per-paint and per-cell calls, by name in any file.
PER_EVENT = {
    "notify", "event", "eventFilter", "nativeEventFilter", "viewportEvent",
    "sizeHint", "minimumSizeHint", "heightForWidth", "hasHeightForWidth",
    # Item models and delegates: every visible cell, every repaint.
    "data", "setData", "headerData", "flags", "rowCount", "columnCount", "index", "parent", "hasChildren",
    "roleNames", "paint", "initStyleOption", "displayText", "drawRow", "drawBranches",
    # Validators: every keystroke in their field.
    "validate", "fixup",
}
# The handlers of Qt's events: paintEvent, mouseMoveEvent, resizeEvent, ...
PER_EVENT_PATTERN = re.compile(r"[a-z]\w*Event$")

# Elsewhere, the console's own calls that run per event, per paint, per cell or per row: by file,
# the names as written in the definitions (found counting the enters of a /Debug start, an idle
# minute, a load and a reception).
PER_ITEM = {
    # Per help link, each time the Tasks page shows.
    "console/core/src/StartPageUnit.cpp": {"HelpLinkShown", "IsWebPageAddress"},
    # Painting, per row and per cell; the live view's refresh, per dispatch round.
    "console/core/src/ViewUnit.cpp": {
        "RowHeight", "RowColor", "CellText", "LogEntryTypeImageIndex", "SetPageLines", "AutoSizeColumn",
        "ActiveRow", "ActiveLogEntry",
        "GetMatchingNode",  # per selected row of a delete
        # Per selection change: a key held down moves it hundreds of times a minute, so only
        # the move (TViewWidget.MoveFocus), TView.SelectOnly and the window's TMainForm.ViewSelection
        # have scopes; what follows the selection has none.
        "Select", "FireSelection", "ScrollIntoView", "SetTopLine",
    },
    "console/core/src/SelectionUnit.cpp": {"Select"},
    "console/core/src/EntryEditUnit.cpp": {"CanEditEntry"},
    "console/core/src/CallstackChainUnit.cpp": {"Fill"},
    # The selection's accessors, asked by every update of the windows.
    "console/core/src/ProjectUnit.cpp": {"ActiveView"},
    # Colours, models, settings: per cell, per lookup, per key.
    "console/core/src/CategoryTreeUnit.cpp": {"NodeOf", "ItemOf"},
    "console/core/src/AppearanceColorsUnit.cpp": {
        "IsDarkStyleName", "ContrastRatio", "DarkenColor", "ColorRGBToHLS", "ColorHLSToRGB",
        "ReadableTextColor",
    },
    # Painting and events of the windows: per cell, per row, per event.
    "console/cloud/src/CloudHelpersUnit.cpp": {"UserDateTimeText"},
    "console/cloud/src/VirtualFileLayoutUnit.cpp": {"GetItem", "GetRow", "FieldName"},
    "console/ui/src/MainUnit.cpp": {
        "ActiveView", "ShowLogEntryCount", "ActiveViewWidget",
        # Per selection change, the actions' states and the toolboxes that follow it.
        "UpdateConsole", "UpdateDetails", "UpdateViewer", "UpdateViewFiltersAction",
    },
    "console/ui/src/MainCommandsUnit.cpp": {"ActiveView", "UpdateSensitiveActions"},
    "console/ui/src/MainCommandsNavigate.cpp": {"UpdateBookmarkActions", "UpdateEntryActions"},
    "console/ui/src/ToolBoxBaseUnit.cpp": {"ShowLogEntry"},
    "console/ui/src/ToolBoxDocksUnit.cpp": {"SelectionOnlyChanged"},
    "console/ui/src/DetailsToolBoxUnit.cpp": {"ShowRow"},
    "console/ui/src/CallstackToolBoxUnit.cpp": {"ShowRow"},
    "console/ui/src/WatchesToolBoxUnit.cpp": {"PageIndex", "ShowWatchesForLogEntry"},
    # The viewer toolbox's entry loaded and unloaded at every selection change, and its editor's
    # text, status and gutter laid out with it.
    "console/ui/src/LogEntryViewerUnit.cpp": {"ShowLogEntry", "Forget", "FindViewer"},
    "console/ui/src/ViewerFrameUnit.cpp": {"SetStatus", "EntryData"},
    "console/ui/src/TextViewerUnit.cpp": {
        "LoadLogEntry", "UnloadLogEntry", "EntryData", "MakeEditorText", "LinesStatus", "ClearText",
        "SetEditorText", "HighlightVisibleBlocks", "GutterWidth", "UpdateGutterGeometry",
    },
    "console/ui/src/MainStatusBarUnit.cpp": {"ShowLogEntryCount"},
    "console/ui/src/ViewWidgetUnit.cpp": {
        "PaintLine", "PaintIcon", "Indent", "UpdateScrollBars", "SyncHeader", "ViewChanged",
        "ExpanderRect", "scrollContentsBy",
    },
    "console/ui/src/SharedUnit.cpp": {"SharedDataModule", "ActionPicture", "Draw", "FormatTimeFromConfig"},
    "console/ui/src/UiUtilsUnit.cpp": {"SetHint"},
    "console/ui/src/AppearanceManager.cpp": {"GetAppearanceManager"},
    "console/ui/src/ElidedLabelUnit.cpp": {"Elide"},
    "console/ui/src/ProcessFlowToolBoxUnit.cpp": {"IndexOf", "NodeOf"},
    "console/ui/src/VirtualFileCardViewerUnit.cpp": {"CardItemFont"},
    # The in-house widgets' colours and painting: per paint, per event.
    "inhouse/widgets/src/OstrelOSCompatUnit.cpp": {"ToQColor"},
    "inhouse/widgets/src/OstrelStyleManagerUnit.cpp": {"FromQColor"},
    "inhouse/widgets/src/OstrelAutoHideUnit.cpp": {"Vertical", "UpdatePanelGeometry"},
    "inhouse/widgets/src/OstrelAppearanceHooksUnit.cpp": {"DockControlAppearance", "PageControlAppearance"},
    "inhouse/widgets/src/OstrelPageControlUnit.cpp": {
        "BoldFont", "PageControlColor", "PageControlDarkMode", "ButtonImage", "ButtonRect",
    },
}

# Sessions the units' own records don't name: the names the console gives those units.
SESSIONS = {
    "inhouse/widgets/src/OstrelGraphUnit.cpp": "WatchesGraph",
    "inhouse/widgets/src/OstrelMessageBoxLayout.cpp": "MessageBox",
    "inhouse/widgets/src/OstrelMessageBoxUnit.cpp": "MessageBox",
    # The console's pipe server has "PipeServer".
    "inhouse/core/src/OstrelPipeServerUnit.cpp": "OstrelPipeServer",
    "console/ui/src/MainCommandsUnit.cpp": "Main",
    "console/app/main.cpp": "Main",
    "console/core/src/WatchStoreUnit.cpp": "Watches",
    "console/core/src/ProcessFlowTreeUnit.cpp": "ProcessFlow",
    "console/core/src/PacketUnit.cpp": "Packet",
    "console/core/src/MultiValueListUnit.cpp": "MultiValue",
}

HEADER = '#include "varlo/VlMethodScope.h"'

ACCESS = {"public", "protected", "private", "signals", "slots", "Q_SLOTS", "Q_SIGNALS"}
NOT_A_NAME = {"decltype", "__attribute__", "alignas", "noexcept", "sizeof", "alignof", "requires",
              "static_assert", "if", "for", "while", "switch", "return"}
SUFFIX_WORDS = {"const", "volatile", "noexcept", "override", "final", "try", "&", "&&", "mutable"}


class Token:
    __slots__ = ("text", "kind", "start", "end")

    def __init__(self, text, kind, start, end):
        self.text, self.kind, self.start, self.end = text, kind, start, end

    def __repr__(self):
        return self.text


TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<op>::|->\*?|<<=|>>=|\.\.\.|&&|\|\||[-+*/%^&|=!<>]=|\+\+|--|<<|[][(){};:,.?~!%^&*+\-/=<>|#])
""", re.S | re.X)


def tokenize(text):
    """Tokens of the code, without comments and preprocessor lines; and the preprocessor
    lines as (start, end, text)."""
    tokens, directives = [], []
    i, n, line_start = 0, len(text), True
    while i < n:
        if line_start:
            j = i
            while j < n and text[j] in " \t":
                j += 1
            if j < n and text[j] == "#":
                end = j
                while True:
                    nl = text.find("\n", end)
                    if nl < 0:
                        nl = n
                    if nl > 0 and text[nl - 1] == "\\":
                        end = nl + 1
                        continue
                    break
                directives.append((i, nl, text[j:nl]))
                i = nl
                continue
        m = TOKEN.match(text, i)
        if not m:
            raise SyntaxError(f"cannot read at offset {i}: {text[i:i + 30]!r}")
        kind = m.lastgroup
        if kind == "delim":
            kind = "raw"
        value = m.group(0)
        if kind == "ws":
            line_start = line_start or "\n" in value
        elif kind == "comment":
            line_start = False
        else:
            tokens.append(Token(value, "str" if kind == "raw" else kind, m.start(), m.end()))
            line_start = False
        i = m.end()
    return tokens, directives


def matching(tokens, i, open_, close):
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j].text == open_:
            depth += 1
        elif tokens[j].text == close:
            depth -= 1
            if depth == 0:
                return j
    raise SyntaxError(f"no {close} for the {open_} at offset {tokens[i].start}")


def skip_template_head(stmt):
    """The statement without a leading template<...>."""
    while stmt and stmt[0].text == "template" and len(stmt) > 1 and stmt[1].text == "<":
        depth, k = 0, 1
        while k < len(stmt):
            t = stmt[k].text
            if t == "<":
                depth += 1
            elif t == ">":
                depth -= 1
            elif t == ">>":
                depth -= 2
            k += 1
            if depth <= 0:
                break
        stmt = stmt[k:]
    return stmt


def group_end(stmt, k):
    """The index of the partner of the bracket at k (of any kind) in a statement."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for j in range(k, len(stmt)):
        t = stmt[j].text
        if t in pairs:
            stack.append(pairs[t])
        elif stack and t == stack[-1]:
            stack.pop()
            if not stack:
                return j
    return None


def read_header(stmt):
    """(name, suffix) of a function header, or None. The suffix is what follows the
    parameter list; a constructor's initialisers are in it."""
    stmt = skip_template_head(stmt)
    if not stmt:
        return None
    first = stmt[0].text
    if first in ("namespace", "typedef", "using", "enum", "class", "struct", "union", "static_assert"):
        return None
    if first == "extern" and len(stmt) > 1 and stmt[1].kind == "str":
        return None
    angle = 0
    k = 0
    while k < len(stmt):
        t = stmt[k]
        if t.text == "=" and angle == 0:
            return None  # an initialiser
        if t.text == "operator":
            # operator() and the other operators: the parameters are the next group.
            operator_at = k
            k += 1
            if k + 1 < len(stmt) and stmt[k].text == "(" and stmt[k + 1].text == ")":
                k += 2
            while k < len(stmt) and stmt[k].text != "(":
                k += 1
            name_end = k
            end = group_end(stmt, k) if k < len(stmt) else None
            if end is None:
                return None
            # The qualifiers before it, and the operator's symbol: "TSlots::operator[]".
            q = operator_at
            while q >= 2 and stmt[q - 1].text == "::" and stmt[q - 2].kind == "id":
                q -= 2
            name = "".join(s.text for s in stmt[q:name_end])
            return name, stmt[end + 1:]
        if t.text in ("[", "{"):
            end = group_end(stmt, k)
            if end is None:
                return None
            k = end + 1
            continue
        if t.text == "<" and k > 0 and stmt[k - 1].kind == "id":
            angle += 1
        elif t.text == ">" and angle > 0:
            angle -= 1
        elif t.text == ">>" and angle > 0:
            angle = max(0, angle - 2)
        elif t.text == "(":
            end = group_end(stmt, k)
            if end is None:
                return None
            before = stmt[k - 1] if k > 0 else None
            if angle == 0 and before is not None and before.kind == "id" and before.text not in NOT_A_NAME:
                suffix = stmt[end + 1:]
                if suffix_is_valid(suffix):
                    return name_of(stmt[:k]), suffix
            k = end + 1
            continue
        k += 1
    return None


def suffix_is_valid(suffix):
    k = 0
    while k < len(suffix):
        t = suffix[k].text
        if t == ":":
            return True  # a constructor's initialisers follow
        if t == "->":
            return all(s.text not in ("(", "=", ";") for s in suffix[k + 1:])
        if t == "noexcept" and k + 1 < len(suffix) and suffix[k + 1].text == "(":
            end = group_end(suffix, k + 1)
            if end is None:
                return False
            k = end + 1
            continue
        if t == "requires":
            return True
        if t in SUFFIX_WORDS or (suffix[k].kind == "id" and t.isupper()):
            k += 1
            continue
        return False
    return True


def name_of(head):
    """The qualified name that ends the tokens before a parameter list."""
    parts = []
    k = len(head) - 1
    while k >= 0:
        t = head[k]
        if t.text == ">":
            depth = 0
            while k >= 0:
                if head[k].text == ">":
                    depth += 1
                elif head[k].text == "<":
                    depth -= 1
                    if depth == 0:
                        break
                k -= 1
            k -= 1
            continue
        if t.kind == "id" or t.text in ("::", "~") or (parts and parts[-1] == "operator"):
            parts.append(t.text)
            k -= 1
            if t.kind == "id" and k >= 0 and head[k].text not in ("::", "~"):
                if head[k].text != "operator" and not (parts and parts[0] == "operator"):
                    break
            continue
        if t.text == "operator" or (parts == [] and t.kind == "op"):
            parts.append(t.text)
            k -= 1
            continue
        break
    return "".join(reversed(parts))


class Body:
    def __init__(self, open_tok, close_tok, first_tok, stmt_start, name, excluded, in_class, local):
        self.open, self.close, self.first, self.stmt_start = open_tok, close_tok, first_tok, stmt_start
        self.name, self.excluded, self.in_class, self.local = name, excluded, in_class, local


def find_bodies(tokens):
    """The function bodies at namespace and class scope."""
    bodies = []
    scopes = []  # "ns", "anon" (a namespace without a name) or "class" for the open braces we walk into
    stmt = []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        text = t.text
        if text == ";":
            stmt = []
        elif text == "}":
            # "struct X {...} x;": after a class the statement goes on to its semicolon.
            kind = scopes.pop() if scopes else "ns"
            stmt = [] if kind != "class" else [Token("{}", "group", t.start, t.end)]
        elif text == ":" and stmt and all(s.text in ACCESS for s in stmt) and scopes and scopes[-1] == "class":
            stmt = []
        elif text == "{":
            decision = classify(stmt)
            if decision == "ns":
                words = [x.text for x in stmt if x.text != "inline"]
                scopes.append("anon" if words == ["namespace"] else "ns")
                stmt = []
            elif decision == "class":
                scopes.append("class")
                stmt = []
            elif decision == "body":
                close = matching(tokens, i, "{", "}")
                header = read_header(stmt)
                name = header[0] if header else ""
                words = {s.text for s in stmt}
                excluded = bool(words & {"constexpr", "consteval"}) or (
                    stmt and stmt[0].text == "extern" and len(stmt) > 1 and stmt[1].kind == "str")
                first = tokens[i + 1] if i + 1 < close else None
                in_class = bool(scopes) and scopes[-1] == "class"
                # Local to the file: static at namespace scope, or in a namespace without a name
                # (also a class's member there).
                local = "anon" in scopes or (not in_class and "static" in words)
                bodies.append(Body(t, tokens[close], first, stmt[0], name, excluded, in_class, local))
                i = close
                stmt = []
            else:
                # An initialiser or an enumeration: a group within the statement.
                close = matching(tokens, i, "{", "}")
                stmt.append(Token("{}", "group", t.start, tokens[close].end))
                i = close
        else:
            stmt.append(t)
        i += 1
    return bodies


def classify(stmt):
    if not stmt:
        return "other"
    # A brace inside an open parenthesis (a lambda or a braced argument) opens no body.
    if sum(x.text in ("(", "[") for x in stmt) != sum(x.text in (")", "]") for x in stmt):
        return "other"
    s = skip_template_head(stmt)
    words = [x.text for x in s]
    if words and (words[0] == "namespace" or words[:2] == ["inline", "namespace"]):
        return "ns"
    if len(s) == 2 and s[0].text == "extern" and s[1].kind == "str":
        return "ns"
    header = read_header(stmt)
    if header is not None:
        suffix = header[1]
        colon = next((k for k, x in enumerate(suffix) if x.text == ":"), None)
        if colon is None:
            return "body"
        # Among a constructor's initialisers a brace after a name initialises a member.
        last = suffix[-1]
        if len(suffix) > colon + 1 and (last.kind == "id" or last.text == ">"):
            return "other"
        return "body"
    if words and words[0] in ("class", "struct", "union") and "=" not in words and "(" not in words:
        return "class"
    return "other"


def line_indent(text, offset):
    start = text.rfind("\n", 0, offset) + 1
    end = start
    while end < len(text) and text[end] in " \t":
        end += 1
    return text[start:end]


def session_of(rel, text):
    if rel in SESSIONS:
        return SESSIONS[rel]
    names = re.findall(r'SelfLog\(\s*"(\w+)"', text)
    if names:
        return max(dict.fromkeys(names), key=names.count)
    stem = Path(rel).stem
    if stem.startswith("Ostrel"):
        stem = stem[len("Ostrel"):]
    if stem.endswith("Unit") and len(stem) > 4:
        stem = stem[:-4]
    return stem


def top_directives(text):
    """The directives before the first code, outside any #if, and that code's offset."""
    tokens, directives = tokenize(text)
    first_code = tokens[0].start if tokens else len(text)
    depth, level0 = 0, []
    for d in directives:
        if d[0] >= first_code:
            break
        word = (d[2][1:].strip().split(None, 1) or [""])[0]
        if word.startswith("if"):
            depth += 1
        elif word == "endif":
            depth -= 1
        elif depth == 0:
            level0.append(d)
    return level0, directives


def add_header(text):
    """The text with the header among the file's includes."""
    level0, directives = top_directives(text)
    if any(d[2].strip() == HEADER for d in directives):
        return text
    includes = [d for d in level0 if re.match(r'#\s*include\s+"', d[2])]
    # Runs of quoted includes on neighbouring lines; the file's own header alone is no run.
    runs = []
    for d in includes:
        if runs and text[runs[-1][-1][1]:d[0]] == "\n":
            runs[-1].append(d)
        else:
            runs.append([d])
    if runs and not (len(runs[-1]) == 1 and runs[-1][0] is includes[0]):
        run = runs[-1]
        after = next((d for d in run if d[2].strip() > HEADER), None)
        pos = after[0] if after else run[-1][1] + 1
        return text[:pos] + HEADER + "\n" + text[pos:]
    if level0:
        pos = level0[-1][1]
        return text[:pos] + "\n\n" + HEADER + text[pos:]
    return HEADER + "\n\n" + text


def left_out(rel, body):
    """Whether the function may have no scope (beside constexpr and extern "C" ones)."""
    name = body.name.split("::")[-1]
    if rel in PER_ITEM_MODULES:
        return body.name not in PER_ITEM_MODULES[rel]
    if (body.local or name.startswith("operator")) and body.name not in LOCAL_ENTRY_POINTS.get(rel, ()):
        return True
    return (name in PER_EVENT or PER_EVENT_PATTERN.match(name) is not None or name in PER_ITEM.get(rel, ())
            or (rel, name) in EXCLUDED)


def without_scope(text, body):
    """The text without the scope that opens the body (its statement and what the script wrote
    around it)."""
    tokens, _ = tokenize(text[body.first.start:body.close.end])
    # VL_METHOD ( ) ;
    if len(tokens) < 4 or [t.text for t in tokens[1:4]] != ["(", ")", ";"]:
        return text
    start, end = body.first.start, body.first.start + tokens[3].end
    line_start = text.rfind("\n", 0, start) + 1
    line_end = text.find("\n", end)
    if text[line_start:start].strip() == "" and text[end:line_end].strip() == "":
        return text[:line_start] + text[line_end + 1:]
    # "{ VL_METHOD(); }" or "{ VL_METHOD(); return x; }" on one line.
    while end < len(text) and text[end] == " ":
        end += 1
    if text[start - 1] == " " and text[end] == "}":
        start -= 1
    return text[:start] + text[end:]


def process(rel, text):
    tokens, directives = tokenize(text)
    bodies = find_bodies(tokens)
    # Scopes of functions left out, from the end so that the offsets hold.
    dropped = [b for b in bodies if b.first is not None and b.first.text == "VL_METHOD"
               and left_out(rel, b)]
    if dropped:
        for b in reversed(dropped):
            text = without_scope(text, b)
        tokens, directives = tokenize(text)
        bodies = find_bodies(tokens)
    todo = [b for b in bodies
            if not b.excluded and not left_out(rel, b)
            and not (b.first is not None and b.first.text == "VL_METHOD")]
    has_session = any(t.text == "VL_UNIT_SESSION" for t in tokens)
    if not todo and has_session:
        # A merge can drop the include while keeping the session.
        return add_header(text)
    if not todo and not any(b.first is not None and b.first.text == "VL_METHOD" for b in bodies):
        return text
    # The scopes, from the end so that the offsets hold.
    out = text
    for b in reversed(todo):
        indent = line_indent(out, b.stmt_start.start)
        inner_indent = indent + "    "
        scope = inner_indent + "VL_METHOD();"
        open_end = b.open.end
        same_line = "\n" not in out[b.open.start:b.close.start]
        if same_line:
            inner = out[open_end:b.close.start].strip()
            line_start = out.rfind("\n", 0, b.open.start) + 1
            line_end = out.find("\n", b.close.end)
            one_line = out[line_start:open_end] + " VL_METHOD(); }" + out[b.close.end:line_end]
            header_line = out.rfind("\n", 0, b.stmt_start.start) + 1
            if not inner and b.in_class and header_line == line_start and len(one_line) <= 110:
                # As the formatter writes a short function in a class.
                out = out[:open_end] + " VL_METHOD(); " + out[b.close.start:]
                continue
            middle = "\n" + scope + "\n" + (inner_indent + inner + "\n" if inner else "") + indent
            out = out[:open_end] + middle + out[b.close.start:]
            continue
        nl = out.find("\n", open_end)
        rest = out[open_end:nl]
        if rest.strip() == "" or rest.strip().startswith("//"):
            out = out[:nl + 1] + scope + "\n" + out[nl + 1:]
        else:
            out = out[:open_end] + "\n" + scope + "\n" + inner_indent + rest.lstrip() + out[nl:]
    if not has_session:
        out = add_header(out)
        level0, _ = top_directives(out)
        top_end = level0[-1][1]
        line = f'VL_UNIT_SESSION("{session_of(rel, text)}");'
        out = out[:top_end] + "\n\n" + line + out[top_end:]
    return out


def files(args):
    if args:
        return [Path(a).resolve() for a in args]
    found = []
    for folder in FOLDERS:
        found += sorted((ROOT / folder).rglob("*.cpp"))
    return [f for f in found if str(f.relative_to(ROOT)) not in SKIPPED_FILES]


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    changed = []
    for path in files(args):
        rel = str(path.relative_to(ROOT))
        text = path.read_text(encoding="utf-8")
        try:
            out = process(rel, text)
        except SyntaxError as error:
            print(f"{rel}: {error}", file=sys.stderr)
            return 2
        if out != text:
            changed.append(rel)
            if not check:
                path.write_bytes(out.encode("utf-8"))
    for rel in changed:
        print(rel)
    return 1 if check and changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
