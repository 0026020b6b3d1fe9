// The watches graph's entry dialog: a watch name (an editable list of the store's names)
// and one of the twelve colours. OK refuses an empty name and, through OnValidateName, a
// name that another entry has; the dialog then stays open. The caller sets the caption.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;

namespace ui {

class TWatchesGraphEditForm final : public QDialog {
    Q_OBJECT
public:
    explicit TWatchesGraphEditForm(QWidget* owner = nullptr);

    void SetWatchNames(const QStringList& names);
    // The trimmed text of the watch box.
    QString WatchName() const;
    void SetWatchName(const QString& name);
    int ColorIndex() const;
    void SetColorIndex(int index);
    void SetHelpContext(int context) { FHelpContext = context; }
    // Answers whether a trimmed name may be taken (true when unset).
    void SetOnValidateName(std::function<bool(const QString&)> handler) {
        FOnValidateName = std::move(handler);
    }

    QComboBox* WatchComboBox() const { return FWatchComboBox; }
    QComboBox* ColorComboBox() const { return FColorComboBox; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* FWatchComboBox;
    QComboBox* FColorComboBox;
    QPushButton* FOkButton;
    QPushButton* FCancelButton;
    int FHelpContext = 0;
    std::function<bool(const QString&)> FOnValidateName;
};

} // namespace ui
