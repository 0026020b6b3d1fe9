// TVlSession's picture methods: Qt objects saved to their file form and sent as ltGraphic.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "varlo/VlQtGraphics.h"
#include "varlo/VlSession.h"

namespace varlo {

template <class Save>
void TVlSession::PictureOf(std::string_view methodName, TVlLevel level, std::string_view title,
                           TVlViewerId viewerId, Save save) noexcept {
    try {
        TVlMemoryStream stream;
        save(stream);
        SendLogEntryOf(level, title, &stream, Color(), viewerId, ltGraphic);
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
    }
}

void TVlSession::LogBitmap(TVlLevel level, std::string_view title, const TVlBitmap* bitmap) {
    if (!IsOn(level))
        return;
    if (!bitmap)
        return LogInternalError("LogBitmap: ABitmap argument is not assigned");
    PictureOf("LogBitmap", level, title, viBitmap, [&](TVlStream& s) { bitmap->SaveToStream(s); });
}

void TVlSession::LogJpeg(TVlLevel level, std::string_view title, const TVlJpegImage* jpeg) {
    if (!IsOn(level))
        return;
    if (!jpeg)
        return LogInternalError("LogJpeg: AJpeg argument is not assigned");
    PictureOf("LogJpeg", level, title, viJpeg, [&](TVlStream& s) { jpeg->SaveToStream(s); });
}

void TVlSession::LogIcon(TVlLevel level, std::string_view title, const TVlIcon* icon) {
    if (!IsOn(level))
        return;
    if (!icon)
        return LogInternalError("LogIcon: AIcon argument is not assigned");
    PictureOf("LogIcon", level, title, viIcon, [&](TVlStream& s) { icon->SaveToStream(s); });
}

void TVlSession::LogGraphic(TVlLevel level, std::string_view title, const TVlGraphic* graphic) {
    if (!IsOn(level))
        return;
    if (!graphic)
        return LogInternalError("LogGraphic: AGraphic argument is not assigned");
    if (auto* bitmap = dynamic_cast<const TVlBitmap*>(graphic))
        LogBitmap(level, title, bitmap);
    else if (auto* jpeg = dynamic_cast<const TVlJpegImage*>(graphic))
        LogJpeg(level, title, jpeg);
    else if (auto* icon = dynamic_cast<const TVlIcon*>(graphic))
        LogIcon(level, title, icon);
    else
        LogInternalError("LogGraphic: Class \"%s\" is not supported", graphic->ClassName());
}

void TVlSession::LogPicture(TVlLevel level, std::string_view title, const TVlPicture* picture) {
    if (!IsOn(level))
        return;
    if (!picture)
        return LogInternalError("LogPicture: APicture argument is not assigned");
    LogGraphic(level, title, picture->Graphic());
}

void TVlSession::LogPictureFile(TVlLevel level, std::string_view title, std::string_view fileName) {
    if (!IsOn(level))
        return;
    try {
        TVlPicture picture;
        picture.LoadFromFile(std::string(fileName));
        LogGraphic(level, title, picture.Graphic());
    } catch (const std::exception& e) {
        InternalErrorOf("LogPictureFile", e);
    }
}

void TVlSession::LogCanvas(TVlLevel level, std::string_view title, const QPaintDevice* canvas,
                           const QRect& rect) {
    if (!IsOn(level))
        return;
    if (!canvas)
        return LogInternalError("LogCanvas: ACanvas argument is not assigned");
    try {
        QImage source;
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
        copy = copy.mirrored(rect.width() < 0, rect.height() < 0);
        TVlBitmap bitmap(std::move(copy));
        LogBitmap(level, title, &bitmap);
    } catch (const std::exception& e) {
        InternalErrorOf("LogCanvas", e);
    }
}

namespace {

void SendShot(TVlSession& session, TVlLevel level, std::string_view title, const QPixmap& shot, bool asJpeg) {
    if (asJpeg) {
        TVlJpegImage jpeg(shot.toImage(), 100);
        session.LogJpeg(level, title, &jpeg);
    } else {
        TVlBitmap bitmap(shot.toImage());
        session.LogBitmap(level, title, &bitmap);
    }
}

} // namespace

void TVlSession::LogScreenshot(TVlLevel level, std::string_view title, bool asJpeg) {
    if (!IsOn(level))
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return LogInternalError("LogScreenshot: Could not get device context of window");
    SendShot(*this, level, title, screen->grabWindow(0), asJpeg);
}

void TVlSession::LogScreenshot(TVlLevel level, std::string_view title, const QWidget* window, bool asJpeg) {
    if (!IsOn(level))
        return;
    if (!window || !window->isWindow())
        return LogInternalError("LogScreenshot: Window handle is not a window");
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return LogInternalError("LogScreenshot: Could not get device context of window");
    const QRect area = window->frameGeometry();
    SendShot(*this, level, title, screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
             asJpeg);
}

} // namespace varlo
