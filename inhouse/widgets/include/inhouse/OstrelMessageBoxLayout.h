// What an in-house message box shows and where, without widgets: the button set of each
// message-box function, the texts of the error report, the caption of each type, the copy
// text, and the sizing of the form to its wrapped texts.
//
// Contract: TMessageBoxSpec describes one box completely (texts, bold flags, buttons A, B, C
// with their results, the default and focused button, the Escape result, the check box).
// TOstrelMessageBoxLayout::Compute places the visible labels one below the other, all
// wrapped at the width of the widest (itself wrapped at DesiredWidth, 300 when 0), and grows
// the form to hold them; sizes are client sizes (see kFrameAllowance). Texts are plain text.
#pragma once

#include "inhouse/OstrelDialogsUnit.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace inhouse {

struct TMessageBoxButtonSpec {
    QString Caption;
    TModalResult Result = mrNone; // mrNone: the button closes nothing (help)
    bool Default = false;         // Enter presses it
    bool Focused = false;         // has the focus when the box opens
    bool Help = false;            // opens the help topic of the box's help context
};

struct TMessageBoxSpec {
    TMsgDlgType Type = mtInformation;
    QString Prefix, Message, Suffix; // empty prefix or suffix: the label is hidden
    bool PrefixBold = false, MessageBold = false, SuffixBold = false;
    int HelpContext = 0;
    int DesiredWidth = 0; // wrapping width; 0 means 300 pixels
    bool ShowAskAgain = false;
    std::array<std::optional<TMessageBoxButtonSpec>, 3> Buttons; // ButtonA, ButtonB, ButtonC
    TModalResult EscapeResult = mrCancel;

    // The boxes of the message-box functions.
    static TMessageBoxSpec MessageBox(TMsgDlgType type, const QString& message, int helpContext);
    static TMessageBoxSpec MessageBoxWithSuffix(TMsgDlgType type, const QString& message,
                                                const QString& suffix, int helpContext);
    static TMessageBoxSpec YesNo(TMsgDlgType type, const QString& message, int helpContext);
    static TMessageBoxSpec YesNoRemembered(TMsgDlgType type, const QString& message, int helpContext);
    // "Yes" (default, focused), "No", "Cancel" (also on Escape).
    static TMessageBoxSpec YesNoCancel(TMsgDlgType type, const QString& message, int helpContext);
    static TMessageBoxSpec ErrorReport(const QString& product, const QString& message, int helpContext);

    // The texts of the visible labels (prefix, message, suffix) joined without separator.
    QString CopyText() const;
};

// "Warning", "Error", "Information", "Confirmation"; empty for the custom type.
QString MessageBoxCaption(TMsgDlgType type);
// Line breaks as Qt draws them: CR LF and a lone CR become LF.
QString MessageBoxDisplayText(const QString& text);

class TOstrelMessageBoxLayout {
public:
    // The form's design.
    static constexpr QSize kDesignClient{314, 112};
    static constexpr QRect kImage{24, 24, 32, 32};
    static constexpr int kLabelLeft = 68;
    static constexpr int kLabelTop = 24;
    static constexpr int kDefaultWidth = 300;
    static constexpr int kButtonPanelHeight = 39;
    static constexpr QSize kButton{75, 25};
    static constexpr std::array<int, 3> kButtonLeft{59, 140,
                                                    221}; // A, B, C; kept at their distance from the right
    static constexpr int kButtonTop = 8;
    static constexpr QPoint kAskAgain{12, 12};
    // The growth rules (height H x scale + 120, width M + 104) are for the window with its
    // frame; the design's frame takes this much of it.
    static constexpr QSize kFrameAllowance{6, 30};

    // Size of a text wrapped at a width (its natural width when narrower).
    using TMeasure = std::function<QSize(const QString& text, bool bold, int width)>;

    struct TResult {
        std::optional<QRect> Prefix, Message, Suffix; // the visible labels
        QSize Client;
        QRect ButtonPanel;
        std::array<QRect, 3> Buttons; // in button-panel coordinates
        QPoint AskAgain;              // in button-panel coordinates
    };

    // maxClientHeight (0: none) keeps the buttons on the screen: a message too long for it
    // is cut (the copy text stays whole). minClientWidth widens the form (for its title bar).
    static TResult Compute(const TMessageBoxSpec& spec, const TMeasure& measure, double scale = 1.0,
                           int maxClientHeight = 0, int minClientWidth = 0);
};

} // namespace inhouse
