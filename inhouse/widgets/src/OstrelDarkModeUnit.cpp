/*
 * Reads the desktop's colour-scheme preference through the freedesktop settings portal on D-Bus
 * and reports whether dark is preferred. Ask sends one blocking call for the color-scheme key of
 * the appearance namespace. ReadColorScheme tries ReadOne first and falls back to Read only when
 * the bus reports that method as unknown; any other failure reads as no preference.
 * TDesktopColorScheme keeps the current scheme, follows SettingChanged signals and emits
 * OnDarkModeChanged only when the dark state flips.
 */
#include "inhouse/OstrelDarkModeUnit.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("DarkMode");

namespace inhouse {

namespace {

// The portal's service, object path and interface, and the single setting read from it.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Gives nothing on an error reply, a timeout or a reply without arguments; the caller then reads
// the failure's name from the connection's last error.
std::optional<QDBusMessage> Ask(const QDBusConnection& bus, const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply;
}

bool IsUnknownMethod(const QDBusConnection& bus) {
    const QString name = bus.lastError().name();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

} // namespace

// Example: a Read reply holding a variant that wraps another variant holding uint 1 unwraps twice
// and gives csPreferDark. A string, a double or the number 3 gives nothing.
std::optional<TColorScheme> ColorSchemeFromPortalValue(const QVariant& value) {
    VL_METHOD();
    QVariant v = value;
    // Read wraps the value once more; nothing nests deeper than a few levels.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    // The portal sends a uint32; some send an int32.
    if (v.metaType() != QMetaType::fromType<uint>() && v.metaType() != QMetaType::fromType<int>())
        return std::nullopt;
    const qlonglong n = v.toLongLong();
    switch (n) {
    case 0:
        return csNoPreference;
    case 1:
        return csPreferDark;
    case 2:
        return csPreferLight;
    default:
        return std::nullopt;
    }
}

TColorScheme ReadColorScheme(const QDBusConnection& bus) {
    VL_METHOD();
    // Without a connected bus there is no portal to ask, so the answer is no preference.
    if (!bus.isConnected())
        return csNoPreference;
    std::optional<QDBusMessage> reply = Ask(bus, QStringLiteral("ReadOne"));
    if (!reply && IsUnknownMethod(bus))
        reply = Ask(bus, QStringLiteral("Read"));
    if (!reply)
        return csNoPreference;
    return ColorSchemeFromPortalValue(reply->arguments().first()).value_or(csNoPreference);
}

bool IsDarkModeEnabled(const QDBusConnection& bus) {
    VL_METHOD();
    return ReadColorScheme(bus) == csPreferDark;
}

bool IsDarkModeEnabled() {
    VL_METHOD();
    return IsDarkModeEnabled(QDBusConnection::sessionBus());
}

TDesktopColorScheme::TDesktopColorScheme(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), FBus(bus) {
    VL_METHOD();
    // On a disconnected bus nothing is subscribed, and FScheme keeps whatever it was initialised
    // with.
    if (!FBus.isConnected())
        return;
    // The slot's argument type must be known by name before QtDBus matches the signature.
    qRegisterMetaType<QDBusVariant>();
    // Subscribe first, so a change between the read and the subscription isn't missed.
    FFollowing = FBus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                              SLOT(SettingChanged(QString, QString, QDBusVariant)));
    FScheme = ReadColorScheme(FBus);
}

void TDesktopColorScheme::SettingChanged(const QString& nameSpace, const QString& key,
                                         const QDBusVariant& value) {
    VL_METHOD();
    // The portal signals changes to every setting; only the colour scheme is of interest here.
    if (nameSpace != kNamespace || key != kKey)
        return;
    const bool wasDark = IsDark();
    FScheme = ColorSchemeFromPortalValue(QVariant::fromValue(value)).value_or(csNoPreference);
    // A switch between no preference and prefer-light updates FScheme but emits nothing, since
    // neither of them is dark.
    if (IsDark() != wasDark)
        Q_EMIT OnDarkModeChanged(IsDark());
}

} // namespace inhouse
