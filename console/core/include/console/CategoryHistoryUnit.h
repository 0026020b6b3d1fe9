// The category name prompt without its widgets: the check of the name and the history of
// names in the settings list "Categories" (hex of UTF-8), newest first, ten at most.
#pragma once

#include <QString>
#include <QStringList>

namespace console {

class TConfigFile;

class TCategoryHistory {
public:
    static constexpr int kMaximum = 10;
    static inline const QString kSection = QStringLiteral("Categories");

    explicit TCategoryHistory(TConfigFile& config);

    const QStringList& Items() const { return FItems; }
    // The error text for a name that cannot be taken, empty when it can.
    static QString Check(const QString& name);
    // Moves the trimmed name to the top and saves the list into the settings.
    void Accept(const QString& name);

private:
    TConfigFile& FConfig;
    QStringList FItems;
};

} // namespace console
