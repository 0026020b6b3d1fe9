#!/usr/bin/env python3
"""Opens a method scope (VL_METHOD) as the first line of every function defined in the
console's and the in-house units' source files, and gives each file its unit's session
(VL_UNIT_SESSION) and the header.

    scripts/add-method-scopes.py [--check] [files...]

Without files it walks the folders below. Re-running it changes nothing that has its
scope already, so it is safe after merges; a file with nothing to add is left as it is.
--check lists the files it would change (a scope to add or to drop) and exits 1 if there are any.

Left out: lambdas and functions local to a function body; constexpr and consteval
functions (no static in them); extern "C" functions (the only one is a signal
handler); the functions of EXCLUDED, which run inside a call of the automatic
instance or toggle it; and those that run per event, per paint, per size hint, per model
cell, per entry, per row or per byte: the names of PER_EVENT and PER_EVENT_PATTERN in any
file, and the functions of PER_ITEM. A scope there fills the self-log's parts (5 MB x 5)
within minutes and rotates its start away; the scopes are for what runs per user command.
A function left out that has a scope loses it (also one of EXCLUDED).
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
    # The decoding of a packet's fields: several calls per packet of a load of millions, where
    # a scope each made the load's instructions half as many again.
    ("console/core/src/PacketUnit.cpp", "Claim"),
    ("console/core/src/PacketUnit.cpp", "Fixed"),
    ("console/core/src/PacketUnit.cpp", "Bytes"),
    ("console/core/src/PacketUnit.cpp", "String"),
    ("console/core/src/PacketUnit.cpp", "Raw"),
    ("console/core/src/PacketUnit.cpp", "Latin1String"),
    ("console/core/src/PacketUnit.cpp", "Discard"),
    ("console/core/src/PacketUnit.cpp", "Finish"),
    ("console/core/src/ByteReaders.cpp", "Read"),
    ("console/core/src/ByteReaders.cpp", "ReadSome"),
    ("console/core/src/ByteReaders.cpp", "Skip"),
    ("console/core/src/InstanceCounterUnit.cpp", "SameStorage"),
    # The path of every entry of a load or a live stream, a few calls per entry each: with a
    # scope each, a load of millions ran a fifth more instructions.
    ("console/core/src/EntryArenaUnit.cpp", "Allocate"),
    ("console/core/src/ViewUnit.cpp", "Changed"),
    ("console/core/src/ViewUnit.cpp", "AddLogEntry"),
    ("console/core/src/ViewRowsUnit.cpp", "Append"),
    ("console/core/src/ViewManagerUnit.cpp", "NewLogEntry"),
    ("console/core/src/ProjectUnit.cpp", "NewPacket"),
    ("console/core/src/PacketStoreUnit.cpp", "Add"),
    ("console/core/src/PacketStoreUnit.cpp", "Checked"),
    ("console/core/src/PacketUnit.cpp", "ReadHeader"),
    ("console/core/src/PacketUnit.cpp", "ReadBody"),
    ("console/core/src/PacketUnit.cpp", "Accepted"),
    ("console/core/src/PacketUnit.cpp", "GetPacketFromStream"),
    ("console/core/src/LogEntryUnit.cpp", "GetNext"),
    ("console/core/src/LogEntryUnit.cpp", "TLogEntry"),
    ("console/core/src/LogEntryUnit.cpp", "~TLogEntry"),
    ("console/core/src/LogEntryUnit.cpp", "TFields"),
    ("console/core/src/LogEntryUnit.cpp", "SetViewerId"),
    ("console/core/src/LogEntryUnit.cpp", "LoadRest"),
    ("console/core/src/LogEntryUnit.cpp", "AdoptOrigin"),
    ("console/core/src/LogEntryUnit.cpp", "Active"),
    ("console/core/src/LogEntryUnit.cpp", "LogEntryTypeFromWire"),
    ("console/core/src/LogEntryUnit.cpp", "ReadBody"),
    ("console/core/src/LogEntryUnit.cpp", "Find"),
    ("console/core/src/InstanceCounterUnit.cpp", "PacketAdd"),
    ("console/core/src/AutoViewRuleUnit.cpp", "NewLogEntry"),
    ("console/core/src/ViewRulesUnit.cpp", "Check"),
    ("console/ui/src/ProgressUnit.cpp", "CancelClicked"),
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

# The console's own calls that run per event, per paint, per cell, per entry, per row or per
# byte: by file, the names as written in the definitions (found counting the enters of a
# /Debug start, an idle minute, a load and a reception).
PER_ITEM = {
    # Reception and loading: per packet, per entry, per byte.
    "console/core/src/ByteReaders.cpp": {"TakeSlow", "Refill", "Fill"},
    "console/core/src/PacketUnit.cpp": {
        "GetPacketFromSocket", "GetPacket", "Utf8ToLatin1", "DecodeString", "Decode", "Block",
    },
    "console/core/src/PacketKinds.cpp": {"LoadBody"},
    "console/core/src/PacketSchedulerUnit.cpp": {
        "Schedule", "Enqueue", "Dequeue", "DispatchRound", "WaitEvent",
    },
    "console/core/src/PacketStoreUnit.cpp": {"Delete"},
    "console/core/src/InstanceCounterUnit.cpp": {"PacketDelete"},
    "console/core/src/LogEntryUnit.cpp": {
        "operatordelete", "MakeExtras", "InternLogEntryOrigin", "SetDataBlock", "SetColorValue", "SetColor",
        "ClearColor",
    },
    "console/core/src/EntryArenaUnit.cpp": {"HeaderOf", "Release"},
    "console/core/src/ViewRulesUnit.cpp": {"IsStructural"},
    # Per help link, each time the Tasks page shows.
    "console/core/src/StartPageUnit.cpp": {"HelpLinkShown", "IsWebPageAddress"},
    # Painting, per row and per cell; the live view's refresh, per dispatch round.
    "console/core/src/ViewUnit.cpp": {
        "RowHeight", "RowColor", "CellText", "LogEntryTypeImageIndex", "SetPageLines", "AutoSizeColumn",
        "ActiveRow", "ActiveLogEntry",
    },
    "console/core/src/ViewRowsUnit.cpp": {"ChildCount", "BookmarkOf"},
    "console/core/src/MarkerUnit.cpp": {"RowColorOf", "SetColor"},
    # Times shown: per cell, and per entry where a dialog lists them.
    "console/core/src/DateTimeFormatUnit.cpp": {
        "MicrosOfFraction", "SplitDateTime", "FormatTimestamp", "FormatTimeFromConfig",
    },
    "inhouse/core/src/OstrelSafeFormatUnit.cpp": {"ThreadFormatSettings"},
    # The selection's accessors, asked by every update of the windows.
    "console/core/src/ProjectUnit.cpp": {"ActiveView"},
    "console/core/src/ViewStreamUnit.cpp": {
        "ReadByte", "ReadBool", "ReadInt32", "ReadString", "ReadCount", "WriteByte", "WriteBool",
        "WriteInt32", "WriteString",
    },
    "console/core/src/UtilsUnit.cpp": {"StreamlineDisplayString"},
    # The process flow, the watches and their lists: per entry.
    "console/core/src/ProcessFlowStoreUnit.cpp": {
        "SameOpen", "Add", "FindOpenProcess", "FindOpenThread", "GetProcessOrCreateUnknown",
        "GetThreadOrCreateUnknown", "Finish", "EnterMethod", "LeaveMethod",
    },
    "console/core/src/ProcessFlowTreeUnit.cpp": {"NewElement", "AddNode"},
    "console/core/src/WatchStoreUnit.cpp": {"Add"},
    "console/core/src/WatchListsUnit.cpp": {
        "WatchEvent", "AddWatch", "ChangeNode", "RowLess", "WatchNameLess", "FoldAscii", "SteadyMs",
        "ExpireMarks",  # the watches toolbox's timer
    },
    "console/core/src/WatchesGraphEntriesUnit.cpp": {"WatchEvent", "AddWatch", "Find"},
    # Settings, colours, models: per key, per cell, per lookup.
    "console/core/src/CategoryTreeUnit.cpp": {"NodeOf", "ItemOf"},
    "console/core/src/IniFileUnit.cpp": {
        "FoldKey", "Find", "FindOrAdd", "Put", "SectionExists", "ReadString", "ReadInteger", "ReadBool",
        "WriteString", "WriteInteger", "WriteBool",
    },
    "console/core/src/ConfigUnit.cpp": {"Key"},
    "console/core/src/AppearanceColorsUnit.cpp": {
        "IsDarkStyleName", "Luminance", "ContrastRatio", "HueToRgb", "Rgb", "R", "G", "B", "DarkenColor",
        "ColorRGBToHLS", "ColorHLSToRGB", "ReadableTextColor",
    },
    # Painting and events of the windows: per cell, per row, per event.
    "console/cloud/src/CloudHelpersUnit.cpp": {"UserDateTimeText", "UserDateTimeFormat"},
    "console/cloud/src/VirtualFileLayoutUnit.cpp": {"ChildAt", "GetItem", "GetRow", "FieldName"},
    "console/ui/src/MainUnit.cpp": {"ActiveView", "ShowLogEntryCount"},
    "console/ui/src/MainStatusBarUnit.cpp": {"ShowLogEntryCount"},
    "console/ui/src/ViewWidgetUnit.cpp": {
        "PaintLine", "PaintIcon", "Indent", "ToQColor", "FromQColor", "UpdateScrollBars", "SyncHeader",
        "ViewChanged",
    },
    "console/ui/src/SharedUnit.cpp": {
        "SharedDataModule", "InitUiResources", "ActionPicture", "FileStem", "Draw",
    },
    "console/ui/src/UiUtilsUnit.cpp": {"SetHint"},
    "console/ui/src/AppearanceManager.cpp": {"GetAppearanceManager"},
    "console/ui/src/ToolBoxBaseUnit.cpp": {"TreeOfViewport"},
    "console/ui/src/TasksToolBoxUnit.cpp": {"IsLeftClick"},
    "console/ui/src/ElidedLabelUnit.cpp": {"Padding", "Elide"},
    "console/ui/src/WatchesToolBoxUnit.cpp": {"Header"},
    "console/ui/src/ProcessFlowToolBoxUnit.cpp": {"IndexOf", "NodeOf"},
    "console/ui/src/VirtualFileCardViewerUnit.cpp": {"CardItemFont"},
    # The in-house containers and events: per lookup, per key, per character, per event.
    "inhouse/core/src/OstrelHashesUnit.cpp": {
        "AsciiLower", "TrimControls", "OstrelStringHash", "Comparer", "HashOf", "EqualKeys", "Find", "Get",
        "Put", "Insert", "Restart", "GetPointer", "AddPointer",
    },
    "inhouse/core/src/OstrelStringPoolUnit.cpp": {
        "size", "empty", "operator[]", "Ready", "At", "Home", "Find", "Mix", "Final", "HashAscii",
        "InternUtf8",
    },
    "inhouse/core/src/OstrelEventsUnit.cpp": {"Invoke", "TOptionalLock", "~TOptionalLock"},
    "inhouse/core/src/OstrelSaveFileUnit.cpp": {"writeData", "Failed"},
    "inhouse/widgets/src/OstrelOSCompatUnit.cpp": {"ToQColor"},
    "inhouse/widgets/src/OstrelStyleManagerUnit.cpp": {"FromQColor"},
    "inhouse/widgets/src/OstrelAutoHideUnit.cpp": {"Horizontal", "Vertical", "EdgeIndex", "Glyph"},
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
    def __init__(self, open_tok, close_tok, first_tok, stmt_start, name, excluded, in_class):
        self.open, self.close, self.first, self.stmt_start = open_tok, close_tok, first_tok, stmt_start
        self.name, self.excluded, self.in_class = name, excluded, in_class


def find_bodies(tokens):
    """The function bodies at namespace and class scope."""
    bodies = []
    scopes = []  # "ns" or "class" for the open braces we walk into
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
            stmt = [] if kind == "ns" else [Token("{}", "group", t.start, t.end)]
        elif text == ":" and stmt and all(s.text in ACCESS for s in stmt) and scopes and scopes[-1] == "class":
            stmt = []
        elif text == "{":
            decision = classify(stmt)
            if decision == "ns":
                scopes.append("ns")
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
                bodies.append(Body(t, tokens[close], first, stmt[0], name, excluded, in_class))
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


def left_out(rel, name):
    """Whether the function may have no scope (beside constexpr and extern "C" ones)."""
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
               and left_out(rel, b.name.split("::")[-1])]
    if dropped:
        for b in reversed(dropped):
            text = without_scope(text, b)
        tokens, directives = tokenize(text)
        bodies = find_bodies(tokens)
    todo = [b for b in bodies
            if not b.excluded and not left_out(rel, b.name.split("::")[-1])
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
