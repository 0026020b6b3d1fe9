/*
 * Tests the appearance layer: the colour and dark-mode hooks of each integration, decoding of the
 * desktop portal's colour-scheme value, reading and following that value over D-Bus, and applying
 * the style manager's schemes. The D-Bus tests run against a private dbus-daemon that the
 * PrivateBus fixture starts once per suite. Fake Settings portals are registered on it from a
 * second connection, and their objects live on a thread of their own. Without a dbus-daemon those
 * tests are skipped, and the no-bus case is checked separately. The page-control hook test
 * releases what it installs, because that object is shared.
 */
#include "inhouse/OstrelAppearanceHooksUnit.h"
#include "inhouse/OstrelDarkModeUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"

#include "WidgetTestApp.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace inhouse;

TEST(AppearanceHooks, DefaultsWithoutHooksAnswersWithThem) {
    // A fresh hooks object with nothing installed: Color echoes the default passed in, and
    // DarkMode reports false.
    TAppearanceHooks hooks;
    EXPECT_EQ(hooks.Color("FontColor", 0x123456), 0x123456u);
    EXPECT_FALSE(hooks.DarkMode());

    // Records every name the colour hook is asked for, to show that Color consults the hook on
    // each call.
    std::vector<QString> asked;
    hooks.SetColorHook([&](const QString& name) -> varlo::TVlColor {
        asked.push_back(name);
        return name == "FontColor" ? 0xFFFFFF : 0;
    });
    hooks.SetDarkModeHook([] { return true; });
    EXPECT_EQ(hooks.Color("FontColor", 0x123456), 0xFFFFFFu);
    // Once a hook is installed its answer counts, also for names it doesn't know.
    EXPECT_EQ(hooks.Color("Other", 0x123456), 0u);
    EXPECT_EQ(asked, (std::vector<QString>{"FontColor", "Other"}));
    EXPECT_TRUE(hooks.DarkMode());

    // Release drops both hooks, so the defaults come back: 7 in, 7 out.
    hooks.Release();
    EXPECT_EQ(hooks.Color("FontColor", 7), 7u);
    EXPECT_FALSE(hooks.DarkMode());
}

TEST(AppearanceHooks, IntegrationsAreSeparate) {
    // Installs only a colour hook on the page-control object; the dock and hex-editor hooks must
    // still return the caller's default, 9.
    PageControlAppearance().SetColorHook([](const QString&) { return varlo::TVlColor(1); });
    EXPECT_EQ(PageControlColorHook("FormBackgroundColor", 9), 1u);
    EXPECT_EQ(DockControlColorHook("FormBackgroundColor", 9), 9u);
    EXPECT_EQ(HexEditorColorHook("FormBackgroundColor", 9), 9u);
    // The dark-mode hook was never installed, so it still reports false.
    EXPECT_FALSE(PageControlDarkModeHook());
    // Released so the installed hook does not leak into later tests.
    PageControlAppearance().Release();
}

TEST(ColorScheme, PortalValues) {
    // Wraps a value in a QDBusVariant, as it arrives over D-Bus; wrapping twice gives the shape of
    // the old Read reply.
    auto wrapped = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    EXPECT_EQ(ColorSchemeFromPortalValue(QVariant(uint(1))), csPreferDark);
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(uint(2))), csPreferLight);
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(wrapped(uint(1)))), csPreferDark); // the old Read
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(uint(0))), csNoPreference);
    // A signed 1 is also accepted, while -1, the out-of-range 7, a string and an empty variant
    // yield no scheme at all.
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(int(1))), csPreferDark);
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(int(-1))), std::nullopt);
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(uint(7))), std::nullopt);
    EXPECT_EQ(ColorSchemeFromPortalValue(wrapped(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(ColorSchemeFromPortalValue(QVariant()), std::nullopt);
}

TEST(ColorScheme, NoSessionBusMeansLight) {
    WidgetTestApp();
    // A named connection to an address where no bus listens, so the code under test sees an
    // unconnected bus.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                         QStringLiteral("varlo-no-bus"));
    ASSERT_FALSE(none.isConnected());
    EXPECT_FALSE(IsDarkModeEnabled(none));
    // Both the one-shot check and the following object must report light, and the object must
    // report that it is not following.
    TDesktopColorScheme scheme(none);
    EXPECT_FALSE(scheme.IsDark());
    EXPECT_FALSE(scheme.IsFollowing());
    // Removes the named connection so that its name is free again.
    QDBusConnection::disconnectFromBus(QStringLiteral("varlo-no-bus"));
}

namespace {

// The portal's Settings interface: the current one answers ReadOne and Read, the old one
// only Read (its value wrapped in a second variant).
class TFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Atomic because the test thread writes it while the portal's thread reads it in ReadOne.
    std::atomic<uint> Scheme{0};

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        // Wraps ReadOne's answer in a second variant, the shape an old portal's Read reply takes.
        return QDBusVariant(QVariant::fromValue(ReadOne(nameSpace, key)));
    }
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) {
        // Only the colour-scheme key answers with a number; any other key gets an empty string.
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme")
            return QDBusVariant(uint(Scheme));
        return QDBusVariant(QString());
    }
};

// An old portal: it has only Read, answers every key with the scheme and nests the value in two
// variants. It carries the same interface name so that the client finds it.
class TOldFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> Scheme{0};

public Q_SLOTS:
    QDBusVariant Read(const QString&, const QString&) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(Scheme))));
    }
};

// A private session bus of our own, so the desktop's real portal is never asked.
class PrivateBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WidgetTestApp();
        // When no dbus-daemon is installed, Address stays empty and SetUp skips every test in the
        // suite.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        Dir = new QTemporaryDir;
        QFile config(Dir->filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        // A session-type bus listening on a socket in the temporary folder. Its policy lets any
        // connection own names and send anywhere, so the fake portal can claim the portal's name.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                         "</policy></busconfig>")
                         .arg(Dir->path())
                         .toUtf8());
        config.close();
        Daemon = new QProcess;
        // --nofork keeps the daemon a child that this process can kill, and --print-address=1
        // writes its address to standard output.
        Daemon->start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!Daemon->waitForStarted())
            return;
        // The address ends with its line break.
        QByteArray line;
        // Output can arrive in pieces; reading stops at the line break or when a wait times out,
        // which leaves a partial or empty address.
        while (!line.endsWith('\n') && Daemon->waitForReadyRead())
            line += Daemon->readAllStandardOutput();
        Address = QString::fromUtf8(line).trimmed();
    }
    static void TearDownTestSuite() {
        if (Daemon) {
            // Killed before Dir is deleted, so the socket folder is removed only after the daemon
            // is gone.
            Daemon->kill();
            Daemon->waitForFinished();
        }
        delete Daemon;
        delete Dir;
        Daemon = nullptr;
        Dir = nullptr;
    }

    void SetUp() override {
        // Empty when SetUpTestSuite found no daemon or never read an address.
        if (Address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon: the fallback is covered by NoSessionBusMeansLight";
        // A named connection rather than the default session bus, so calls go only to the private
        // daemon.
        Client = QDBusConnection::connectToBus(Address, QStringLiteral("varlo-client"));
        ASSERT_TRUE(Client.isConnected())
            << Address.toStdString() << ": " << Client.lastError().message().toStdString();
    }
    void TearDown() override {
        // Unregistered first so that the portal's name and path are free for the next test's
        // portal.
        if (Portal.isConnected()) {
            Portal.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            Portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        // Our references go first: the connection closes when the last one is gone.
        Portal = QDBusConnection(QString());
        Client = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("varlo-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("varlo-client"));
        if (Thread.isRunning()) {
            Thread.quit();
            Thread.wait();
        }
        PortalObject.reset(); // its thread has ended
    }

    // The portal's object lives on a thread of its own, so the client's blocking calls
    // are answered while the test's thread waits.
    void StartPortal(QObject* portal) {
        // Ownership is taken first, so TearDown deletes the object even if an assertion below
        // stops this helper.
        PortalObject.reset(portal);
        Portal = QDBusConnection::connectToBus(Address, QStringLiteral("varlo-portal"));
        ASSERT_TRUE(Portal.isConnected());
        Thread.start();
        // Works because the object was created without a parent; moveToThread refuses objects that
        // have one.
        portal->moveToThread(&Thread);
        // ExportAllSlots publishes Read, and ReadOne where present, as D-Bus methods on the
        // portal's object path.
        ASSERT_TRUE(Portal.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                          QDBusConnection::ExportAllSlots));
        // Claiming the portal's well-known service name is what routes the client's calls to this
        // object.
        ASSERT_TRUE(Portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void EmitChange(const QString& nameSpace, const QString& key, uint scheme) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The arguments follow the portal signal's shape: namespace, key, and the value wrapped in
        // a variant.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(Portal.send(signal));
    }

    static inline QTemporaryDir* Dir = nullptr;
    static inline QProcess* Daemon = nullptr;
    static inline QString Address;
    QDBusConnection Client{QString()};
    QDBusConnection Portal{QString()};
    QThread Thread;
    std::unique_ptr<QObject> PortalObject;
};

} // namespace

TEST_F(PrivateBus, NoPortalMeansLight) {
    // No service owns the portal name on this bus, so the read reports no preference and dark mode
    // is off.
    EXPECT_EQ(ReadColorScheme(Client), csNoPreference);
    EXPECT_FALSE(IsDarkModeEnabled(Client));
}

TEST_F(PrivateBus, ReadsThePortalsChoice) {
    auto* portal = new TFakePortal;
    StartPortal(portal);
    // Relies on the portal's numbers matching TColorScheme (1 dark, 2 light, 0 no preference);
    // only 1 counts as dark.
    for (uint scheme : {1u, 2u, 0u}) {
        portal->Scheme = scheme;
        EXPECT_EQ(ReadColorScheme(Client), TColorScheme(scheme));
        EXPECT_EQ(IsDarkModeEnabled(Client), scheme == 1);
    }
}

TEST_F(PrivateBus, AnOldPortalIsAskedWithRead) {
    auto* portal = new TOldFakePortal;
    portal->Scheme = 1;
    StartPortal(portal);
    // Passes only if the reader falls back to Read when ReadOne is not answered, and unwraps the
    // doubled variant.
    EXPECT_TRUE(IsDarkModeEnabled(Client));
}

TEST_F(PrivateBus, FollowsTheChangeSignal) {
    auto* portal = new TFakePortal;
    StartPortal(portal);
    // Created while the portal reports 0, so it starts light and subscribed.
    TDesktopColorScheme scheme(Client);
    ASSERT_TRUE(scheme.IsFollowing());
    EXPECT_FALSE(scheme.IsDark());
    QSignalSpy spy(&scheme, &TDesktopColorScheme::OnDarkModeChanged);

    // Other settings and a repeated answer change nothing.
    EmitChange("org.freedesktop.appearance", "accent-color", 1);
    // 2 means light, which matches the current state, so the first change recorded comes from the
    // 1 that follows.
    EmitChange("org.freedesktop.appearance", "color-scheme", 2);
    EmitChange("org.freedesktop.appearance", "color-scheme", 1);
    // Waits up to ten seconds for the switch to dark.
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(scheme.IsDark());
    EmitChange("org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_FALSE(scheme.IsDark());
    // Exactly two changes, dark then light; the ignored signals added no entries.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
}

TEST(StyleManager, AppliesOnlyItsStyles) {
    WidgetTestApp();
    // A name outside the manager's own two is refused.
    EXPECT_FALSE(TStyleManager::TrySetStyle("Windows11 Polar dark"));
    ASSERT_TRUE(TStyleManager::TrySetStyle(kStyleDark));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), kStyleDark);
    // Applying a scheme switches the application to Fusion.
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    // The bounds of 64 here and 192 below are loose; they tell the dark and light tables apart
    // without fixing exact colours.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 64);
    // Ties the Edit colour reported to varlo to the palette's Base role, including the byte-order
    // conversion.
    EXPECT_EQ(FromQColor(QApplication::palette().color(QPalette::Base)),
              TStyleManager::Colors(kStyleDark).Edit);
    ASSERT_TRUE(TStyleManager::TrySetStyle(kStyleLight));
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 192);
    EXPECT_EQ(TStyleManager::ActiveStyleName(), kStyleLight);
}

#include "AppearanceTest.moc"
