/*
 * Builds message box specifications for common button sets and computes dialog geometry from them.
 * The TMessageBoxSpec factories fill type, texts, help context, three button slots and the result
 * given on Escape. Compute measures the prefix, message and suffix labels with a caller-supplied
 * measure function and stacks them vertically. It then grows the client area from the design size
 * to fit them, can shorten the message to meet a height limit, and places the buttons in a bottom
 * panel.
 */
#include "inhouse/OstrelMessageBoxLayout.h"

#include "inhouse/OstrelSafeFormatUnit.h"
#include "varlo/VlMethodScope.h"

#include <cmath>

VL_UNIT_SESSION("MessageBox");

namespace inhouse {

namespace {

// Captions are Latin-1 literals; Default, Focused and Help keep their initial values unless the
// caller sets them.
TMessageBoxButtonSpec Button(const char* caption, TModalResult result) {
    TMessageBoxButtonSpec b;
    b.Caption = QString::fromLatin1(caption);
    b.Result = result;
    return b;
}

} // namespace

TMessageBoxSpec TMessageBoxSpec::MessageBox(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    TMessageBoxSpec s;
    s.Type = type;
    s.Message = message;
    s.HelpContext = helpContext;
    // A single OK button goes in the last slot, and Escape also answers mrOk.
    TMessageBoxButtonSpec ok = Button("OK", mrOk);
    ok.Default = true;
    ok.Focused = true;
    s.Buttons[2] = ok;
    s.EscapeResult = mrOk;
    return s;
}

TMessageBoxSpec TMessageBoxSpec::MessageBoxWithSuffix(TMsgDlgType type, const QString& message,
                                                      const QString& suffix, int helpContext) {
    VL_METHOD();
    TMessageBoxSpec s = MessageBox(type, message, helpContext);
    s.Suffix = suffix;
    s.SuffixBold = true;
    return s;
}

TMessageBoxSpec TMessageBoxSpec::YesNo(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    TMessageBoxSpec s;
    s.Type = type;
    s.Message = message;
    s.HelpContext = helpContext;
    TMessageBoxButtonSpec yes = Button("Yes", mrYes);
    yes.Default = true;
    yes.Focused = true;
    // Yes takes the middle slot so that No sits in the last slot, where MessageBox puts OK.
    s.Buttons[1] = yes;
    s.Buttons[2] = Button("No", mrNo);
    s.EscapeResult = mrNo;
    return s;
}

TMessageBoxSpec TMessageBoxSpec::YesNoCancel(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    TMessageBoxSpec s;
    s.Type = type;
    s.Message = message;
    s.HelpContext = helpContext;
    TMessageBoxButtonSpec yes = Button("Yes", mrYes);
    yes.Default = true;
    yes.Focused = true;
    s.Buttons[0] = yes;
    s.Buttons[1] = Button("No", mrNo);
    s.Buttons[2] = Button("Cancel", mrCancel);
    s.EscapeResult = mrCancel;
    return s;
}

TMessageBoxSpec TMessageBoxSpec::YesNoRemembered(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    TMessageBoxSpec s = YesNo(type, message, helpContext);
    s.ShowAskAgain = true;
    return s;
}

TMessageBoxSpec TMessageBoxSpec::ErrorReport(const QString& product, const QString& message,
                                             int helpContext) {
    VL_METHOD();
    TMessageBoxSpec s;
    s.Type = mtError;
    // The product name fills the %s in the apology line.
    s.Prefix = FormatThreadSafe(
        QStringLiteral("We are sorry for the inconvenience, but the %s has encountered a problem:\r\n"),
        product);
    s.Message = message;
    s.MessageBold = true;
    s.Suffix = QStringLiteral(
        "\r\nIn order to improve our product, we would greatly appreciate it if you could send us the error "
        "report via email. The Send button below opens your email client with a prepared email. Thank you.");
    s.HelpContext = helpContext;
    // Wider than the default, so the long suffix wraps into fewer lines.
    s.DesiredWidth = 350;
    TMessageBoxButtonSpec send = Button("Send", mrOk);
    send.Default = true;
    send.Focused = true;
    s.Buttons[0] = send;
    s.Buttons[1] = Button("Cancel", mrCancel);
    // Help returns mrNone and is marked by its Help flag instead of a result.
    TMessageBoxButtonSpec help = Button("Help", mrNone);
    help.Help = true;
    s.Buttons[2] = help;
    s.EscapeResult = mrCancel;
    return s;
}

QString TMessageBoxSpec::CopyText() const {
    VL_METHOD();
    // Joins the three label texts in display order; line breaks stay as stored.
    return Prefix + Message + Suffix;
}

QString MessageBoxCaption(TMsgDlgType type) {
    VL_METHOD();
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirmation");
    case mtCustom:
        break;
    }
    // mtCustom, or any other value, gets an empty caption.
    return {};
}

QString MessageBoxDisplayText(const QString& text) {
    VL_METHOD();
    QString t = text;
    // \r\n must be handled before lone \r, or each \r\n would turn into two line breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

TOstrelMessageBoxLayout::TResult TOstrelMessageBoxLayout::Compute(const TMessageBoxSpec& spec,
                                                                  const TMeasure& measure, double scale,
                                                                  int maxClientHeight, int minClientWidth) {
    VL_METHOD();
    struct TLabel {
        const QString* Text;
        bool Bold;
        std::optional<QRect> TResult::*Slot;
    };
    std::array<TLabel, 3> labels{{{&spec.Prefix, spec.PrefixBold, &TResult::Prefix},
                                  {&spec.Message, spec.MessageBold, &TResult::Message},
                                  {&spec.Suffix, spec.SuffixBold, &TResult::Suffix}}};
    // The message label is always shown; prefix and suffix only when they have a text.
    auto visible = [&](const TLabel& l) { return l.Slot == &TResult::Message || !l.Text->isEmpty(); };

    // Labels are measured twice: once at the desired width to find the widest wrapped label, then
    // again at that common width so all of them wrap alike.
    const int desired = spec.DesiredWidth > 0 ? spec.DesiredWidth : kDefaultWidth;
    int common = 0;
    for (const TLabel& l : labels)
        if (visible(l))
            common = std::max(common, measure(MessageBoxDisplayText(*l.Text), l.Bold, desired).width());

    TResult r;
    int top = kLabelTop;
    int totalHeight = 0;
    int widest = 0;
    for (const TLabel& l : labels) {
        if (!visible(l))
            continue;
        // With a common width of 0, for example an empty message and no other labels, width 1 is
        // passed instead of 0.
        const QSize size = measure(MessageBoxDisplayText(*l.Text), l.Bold, std::max(common, 1));
        r.*(l.Slot) = QRect(QPoint(kLabelLeft, top), size);
        top += size.height();
        totalHeight += size.height();
        widest = std::max(widest, size.width());
    }

    QSize window = kDesignClient + kFrameAllowance;
    // Label height is scaled and padded by 120. For example, 100 px at scale 1.25 gives 245.
    const int neededHeight = static_cast<int>(std::lround(totalHeight * scale)) + 120;
    if (window.height() < neededHeight)
        window.setHeight(neededHeight);
    // The width grows only when the widest label plus 104 exceeds the design width.
    if (window.width() < widest + 104)
        window.setWidth(widest + 104);
    r.Client = window - kFrameAllowance;
    r.Client.setWidth(std::max(r.Client.width(), minClientWidth));
    // The message is always visible, so Message is set here. Example: client 400, limit 300,
    // message 150 gives oneLine 16 and cut min(100, 134) = 100, so the message becomes 50 tall.
    // The client can still exceed the limit when the message cannot shrink enough.
    if (maxClientHeight > 0 && r.Client.height() > maxClientHeight) {
        const int oneLine = std::min(r.Message->height(), 16);
        const int cut = std::min(r.Client.height() - maxClientHeight, r.Message->height() - oneLine);
        r.Message->setHeight(r.Message->height() - cut);
        if (r.Suffix)
            r.Suffix->translate(0, -cut);
        r.Client.rheight() -= cut;
    }

    r.ButtonPanel = QRect(0, r.Client.height() - kButtonPanelHeight, r.Client.width(), kButtonPanelHeight);
    // Buttons keep their design distance from the right edge when the client is wider than the
    // design.
    const int shift = r.Client.width() - kDesignClient.width();
    for (size_t i = 0; i < 3; ++i)
        r.Buttons[i] = QRect(QPoint(kButtonLeft[i] + shift, kButtonTop), kButton);
    r.AskAgain = kAskAgain;
    return r;
}

} // namespace inhouse
