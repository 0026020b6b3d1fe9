// Whether the desktop asks applications for a dark appearance.
//
// The desktop portal publishes the user's choice as org.freedesktop.appearance
// "color-scheme" (0 no preference, 1 prefer dark, 2 prefer light) through
// org.freedesktop.portal.Settings on the session bus. Dark mode is on exactly when it says
// "prefer dark"; without a session bus, without a portal, or with any other answer it is
// off. The portal's ReadOne is asked first and its older Read (which wraps the value in a
// second variant) when ReadOne is unknown. Each call waits at most kPortalTimeoutMs.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <cstdint>
#include <optional>

class QDBusVariant;

namespace inhouse {

enum TColorScheme : uint8_t { csNoPreference, csPreferDark, csPreferLight };

inline constexpr int kPortalTimeoutMs = 2000;

// The scheme in a portal answer (a uint32, possibly inside nested variants); nothing for
// anything else.
std::optional<TColorScheme> ColorSchemeFromPortalValue(const QVariant& value);

// Asks the portal once; csNoPreference when it can't be asked.
TColorScheme ReadColorScheme(const QDBusConnection& bus);

bool IsDarkModeEnabled(const QDBusConnection& bus);
// Over the session bus.
bool IsDarkModeEnabled();

// Follows the portal's SettingChanged signal and tells when dark mode turns on or off.
class TDesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit TDesktopColorScheme(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);

    TColorScheme Scheme() const { return FScheme; }
    bool IsDark() const { return FScheme == csPreferDark; }
    // Whether the change signal could be subscribed (a session bus is there).
    bool IsFollowing() const { return FFollowing; }

Q_SIGNALS:
    void OnDarkModeChanged(bool dark);

private Q_SLOTS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection FBus;
    TColorScheme FScheme = csNoPreference;
    bool FFollowing = false;
};

} // namespace inhouse
