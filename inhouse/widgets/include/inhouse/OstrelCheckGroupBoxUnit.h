// A group box with a check box in its frame that enables or disables its contents.
//
// Contract: the contents (every direct child but the check box) are enabled exactly while
// Checked equals CheckedEnables; they are updated on a click, on writing Checked, and on
// writing CheckedEnables while the group box is enabled, then OnCheckBoxClick runs. The
// frame's own title is two blanks per caption character, which leaves the gap the check box
// sits in. Disabling the group box itself disables everything inside (Qt's rule); enabling
// it again restores each child's own state, so contents switched off by the box stay off.
// The layout rules live in TCheckGroupBoxRules, which needs no widgets.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QString>

#include <functional>

namespace inhouse {

struct TCheckGroupBoxCaption {
    bool CheckBoxGetsCaption;
    int CheckBoxWidth;    // when it gets the caption
    QString FrameCaption; // always
};

class TCheckGroupBoxRules {
public:
    static constexpr int kCheckBoxLeft = 10;

    static bool Enable(bool checked, bool checkedEnables) { return checked == checkedEnables; }
    // The check box takes the caption only when caption width + its left + 19 is less than
    // the group box's width.
    static TCheckGroupBoxCaption Caption(const QString& caption, int captionWidth, int checkBoxLeft,
                                         int groupWidth, double scale);
    static int InitialCheckBoxWidth(double scale);
};

// The check box drawn in the frame.
class TXCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

class TCheckCustomGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TCheckCustomGroupBox(QWidget* parent = nullptr);

    // The check box's caption.
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Checked() const;
    void SetChecked(bool checked);
    bool CheckedEnables() const { return FCheckedEnables; }
    void SetCheckedEnables(bool checkedEnables);
    // Qt::AlignLeft or Qt::AlignRight.
    Qt::Alignment BoxAlignment() const { return FBoxAlignment; }
    void SetBoxAlignment(Qt::Alignment alignment);
    bool Enable() const { return TCheckGroupBoxRules::Enable(Checked(), FCheckedEnables); }
    TXCheckBox* CheckBox() const { return FCheckBox; }
    void SetOnCheckBoxClick(std::function<void()> handler) { FOnCheckBoxClick = std::move(handler); }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CheckBoxClicked();
    void PlaceCheckBox();

    TXCheckBox* FCheckBox;
    bool FCheckedEnables = true;
    Qt::Alignment FBoxAlignment = Qt::AlignLeft;
    std::function<void()> FOnCheckBoxClick;
};

class TCheckGroupBox : public TCheckCustomGroupBox {
    Q_OBJECT
public:
    using TCheckCustomGroupBox::TCheckCustomGroupBox;
};

} // namespace inhouse
