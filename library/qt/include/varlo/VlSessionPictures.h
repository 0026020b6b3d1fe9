// The picture methods of a session, as functions of the Qt add-on: picture objects
// (VlQtGraphics.h), a region of a drawing surface, or a screenshot, saved to their file
// form and sent as ltGraphic. They follow the session's rules: the gate first, the short
// forms at the core's DefaultLevel, failures as internal errors "<Method>: <message>".
// The core library has none of them, so it links without Qt.
//
// LogMetafile is not built: Linux has no metafile objects; the session's
// LogMetafileFile and LogMetafileStream pass metafile bytes along.
#pragma once

#include <string_view>

#include "varlo/VlQtGraphics.h"
#include "varlo/VlSession.h"

class QPaintDevice;
class QRect;
class QWidget;

namespace varlo {

void LogBitmap(TVlSession& session, TVlLevel level, std::string_view title, const TVlBitmap* bitmap);
inline void LogBitmap(TVlSession& session, std::string_view title, const TVlBitmap* bitmap) {
    LogBitmap(session, session.Parent()->DefaultLevel(), title, bitmap);
}
void LogJpeg(TVlSession& session, TVlLevel level, std::string_view title, const TVlJpegImage* jpeg);
inline void LogJpeg(TVlSession& session, std::string_view title, const TVlJpegImage* jpeg) {
    LogJpeg(session, session.Parent()->DefaultLevel(), title, jpeg);
}
void LogIcon(TVlSession& session, TVlLevel level, std::string_view title, const TVlIcon* icon);
inline void LogIcon(TVlSession& session, std::string_view title, const TVlIcon* icon) {
    LogIcon(session, session.Parent()->DefaultLevel(), title, icon);
}
void LogGraphic(TVlSession& session, TVlLevel level, std::string_view title, const TVlGraphic* graphic);
inline void LogGraphic(TVlSession& session, std::string_view title, const TVlGraphic* graphic) {
    LogGraphic(session, session.Parent()->DefaultLevel(), title, graphic);
}
void LogPicture(TVlSession& session, TVlLevel level, std::string_view title, const TVlPicture* picture);
inline void LogPicture(TVlSession& session, std::string_view title, const TVlPicture* picture) {
    LogPicture(session, session.Parent()->DefaultLevel(), title, picture);
}
void LogPictureFile(TVlSession& session, TVlLevel level, std::string_view title, std::string_view fileName);
inline void LogPictureFile(TVlSession& session, std::string_view fileName) {
    LogPictureFile(session, session.Parent()->DefaultLevel(), fileName, fileName);
}
inline void LogPictureFile(TVlSession& session, TVlLevel level, std::string_view fileName) {
    LogPictureFile(session, level, fileName, fileName);
}
inline void LogPictureFile(TVlSession& session, std::string_view title, std::string_view fileName) {
    LogPictureFile(session, session.Parent()->DefaultLevel(), title, fileName);
}
// The canvas is a QImage, a QPixmap or a QWidget; a reversed rectangle mirrors.
void LogCanvas(TVlSession& session, TVlLevel level, std::string_view title, const QPaintDevice* canvas,
               const QRect& rect);
inline void LogCanvas(TVlSession& session, std::string_view title, const QPaintDevice* canvas,
                      const QRect& rect) {
    LogCanvas(session, session.Parent()->DefaultLevel(), title, canvas, rect);
}
// The primary screen, or the screen area covered by a top-level window.
void LogScreenshot(TVlSession& session, TVlLevel level, std::string_view title, bool asJpeg);
inline void LogScreenshot(TVlSession& session, std::string_view title, bool asJpeg) {
    LogScreenshot(session, session.Parent()->DefaultLevel(), title, asJpeg);
}
void LogScreenshot(TVlSession& session, TVlLevel level, std::string_view title, const QWidget* window,
                   bool asJpeg);
inline void LogScreenshot(TVlSession& session, std::string_view title, const QWidget* window, bool asJpeg) {
    LogScreenshot(session, session.Parent()->DefaultLevel(), title, window, asJpeg);
}

} // namespace varlo
