// The session's picture functions: Qt objects saved to their file form and sent as ltGraphic.
#include "varlo/VlSessionPictures.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace varlo {

// The session's helpers, which the picture functions are friends of.
class TVlSessionPictures {
public:
    // Saves the picture into a memory stream by save and sends it as ltGraphic.
    template <class Save>
    static void PictureOf(TVlSession& session, std::string_view methodName, TVlLevel level,
                          std::string_view title, TVlViewerId viewerId, Save save) noexcept {
        // Saving and sending share one try block, so any std::exception from encoding or from
        // SendLogEntryOf becomes a single internal error tagged with methodName, and nothing
        // escapes this noexcept function. The entry carries the session's current colour.
        try {
            TVlMemoryStream stream;
            save(stream);
            session.SendLogEntryOf(level, title, &stream, session.Color(), viewerId, ltGraphic);
        } catch (const std::exception& e) {
            session.InternalErrorOf(methodName, e);
        }
    }
    // The free picture functions reach the session's private error reporting only through these
    // forwarders in the befriended class.
    template <class... Args> static void LogInternalError(TVlSession& session, const Args&... args) {
        session.LogInternalError(args...);
    }
    static void InternalErrorOf(TVlSession& session, std::string_view methodName, const std::exception& e) {
        session.InternalErrorOf(methodName, e);
    }
};

namespace {
using Helpers = TVlSessionPictures;
} // namespace

// Every function here checks the gate before anything else. A closed session therefore does
// nothing at all, not even report a null argument; the inactive-session test relies on this.
void LogBitmap(TVlSession& session, TVlLevel level, std::string_view title, const TVlBitmap* bitmap) {
    if (!session.IsOn(level))
        return;
    if (!bitmap)
        return Helpers::LogInternalError(session, "LogBitmap: ABitmap argument is not assigned");
    Helpers::PictureOf(session, "LogBitmap", level, title, viBitmap,
                       [&](TVlStream& s) { bitmap->SaveToStream(s); });
}

void LogJpeg(TVlSession& session, TVlLevel level, std::string_view title, const TVlJpegImage* jpeg) {
    if (!session.IsOn(level))
        return;
    if (!jpeg)
        return Helpers::LogInternalError(session, "LogJpeg: AJpeg argument is not assigned");
    Helpers::PictureOf(session, "LogJpeg", level, title, viJpeg,
                       [&](TVlStream& s) { jpeg->SaveToStream(s); });
}

void LogIcon(TVlSession& session, TVlLevel level, std::string_view title, const TVlIcon* icon) {
    if (!session.IsOn(level))
        return;
    if (!icon)
        return Helpers::LogInternalError(session, "LogIcon: AIcon argument is not assigned");
    Helpers::PictureOf(session, "LogIcon", level, title, viIcon,
                       [&](TVlStream& s) { icon->SaveToStream(s); });
}

// Dispatches on the dynamic type. Each branch calls the specific function, which checks the gate
// again (it is already open) and reports its own failures under its own name, e.g. "LogJpeg: ...".
void LogGraphic(TVlSession& session, TVlLevel level, std::string_view title, const TVlGraphic* graphic) {
    if (!session.IsOn(level))
        return;
    if (!graphic)
        return Helpers::LogInternalError(session, "LogGraphic: AGraphic argument is not assigned");
    if (auto* bitmap = dynamic_cast<const TVlBitmap*>(graphic))
        LogBitmap(session, level, title, bitmap);
    else if (auto* jpeg = dynamic_cast<const TVlJpegImage*>(graphic))
        LogJpeg(session, level, title, jpeg);
    else if (auto* icon = dynamic_cast<const TVlIcon*>(graphic))
        LogIcon(session, level, title, icon);
    else
        Helpers::LogInternalError(session, "LogGraphic: Class \"%s\" is not supported", graphic->ClassName());
}

// A picture that holds no graphic passes null on to LogGraphic. The reported error is then
// LogGraphic's "AGraphic argument is not assigned", not LogPicture's.
void LogPicture(TVlSession& session, TVlLevel level, std::string_view title, const TVlPicture* picture) {
    if (!session.IsOn(level))
        return;
    if (!picture)
        return Helpers::LogInternalError(session, "LogPicture: APicture argument is not assigned");
    LogGraphic(session, level, title, picture->Graphic());
}

// Only failures of LoadFromFile (unknown extension, missing or unreadable file) reach this catch
// and are tagged LogPictureFile. Failures while encoding are already reported inside PictureOf
// under the name of the specific function.
void LogPictureFile(TVlSession& session, TVlLevel level, std::string_view title, std::string_view fileName) {
    if (!session.IsOn(level))
        return;
    try {
        TVlPicture picture;
        picture.LoadFromFile(std::string(fileName));
        LogGraphic(session, level, title, picture.Graphic());
    } catch (const std::exception& e) {
        Helpers::InternalErrorOf(session, "LogPictureFile", e);
    }
}

void LogCanvas(TVlSession& session, TVlLevel level, std::string_view title, const QPaintDevice* canvas,
               const QRect& rect) {
    if (!session.IsOn(level))
        return;
    if (!canvas)
        return Helpers::LogInternalError(session, "LogCanvas: ACanvas argument is not assigned");
    try {
        QImage source;
        // QImage, QPixmap and QWidget all derive from the polymorphic QPaintDevice, so
        // dynamic_cast tells them apart. grab is not const, hence the const_cast on the widget.
        if (auto* image = dynamic_cast<const QImage*>(canvas))
            source = *image;
        else if (auto* pixmap = dynamic_cast<const QPixmap*>(canvas))
            source = pixmap->toImage();
        else if (auto* widget = dynamic_cast<const QWidget*>(canvas))
            source = const_cast<QWidget*>(widget)->grab().toImage();
        else
            throw EVarloError("The canvas cannot be read");
        // A rectangle given reversed (negative width or height) is mirrored on that axis.
        QImage copy = source.copy(rect.normalized());
        // mirrored takes the horizontal flag first, then the vertical. For example, QRect(4, 0,
        // -4, 2) normalizes to x 0 to 3, so the whole 4 by 2 image is copied and flipped
        // horizontally, which moves the right half to x 0.
        copy = copy.mirrored(rect.width() < 0, rect.height() < 0);
        // Failures while encoding the bitmap are reported by LogBitmap under its own name. Only
        // failures while reading the canvas arrive at the catch below as LogCanvas.
        TVlBitmap bitmap(std::move(copy));
        LogBitmap(session, level, title, &bitmap);
    } catch (const std::exception& e) {
        Helpers::InternalErrorOf(session, "LogCanvas", e);
    }
}

namespace {

// A JPEG screenshot is encoded at quality 100. The Log function called re-checks the gate and
// reports its own encoding errors.
void SendShot(TVlSession& session, TVlLevel level, std::string_view title, const QPixmap& shot, bool asJpeg) {
    if (asJpeg) {
        TVlJpegImage jpeg(shot.toImage(), 100);
        LogJpeg(session, level, title, &jpeg);
    } else {
        TVlBitmap bitmap(shot.toImage());
        LogBitmap(session, level, title, &bitmap);
    }
}

} // namespace

void LogScreenshot(TVlSession& session, TVlLevel level, std::string_view title, bool asJpeg) {
    if (!session.IsOn(level))
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Helpers::LogInternalError(session, "LogScreenshot: Could not get device context of window");
    // Window id 0 with no rectangle grabs the whole primary screen.
    SendShot(session, level, title, screen->grabWindow(0), asJpeg);
}

void LogScreenshot(TVlSession& session, TVlLevel level, std::string_view title, const QWidget* window,
                   bool asJpeg) {
    if (!session.IsOn(level))
        return;
    // A null widget and a child widget (isWindow is false) are refused with the same message.
    if (!window || !window->isWindow())
        return Helpers::LogInternalError(session, "LogScreenshot: Window handle is not a window");
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return Helpers::LogInternalError(session, "LogScreenshot: Could not get device context of window");
    // frameGeometry includes the window frame, so the decorations are part of the shot. The screen
    // the window is on is used, falling back to the primary screen.
    const QRect area = window->frameGeometry();
    SendShot(session, level, title, screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
             asJpeg);
}

} // namespace varlo
