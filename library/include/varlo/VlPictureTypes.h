// Forward declarations of the picture objects that TVlSession's picture methods take.
// They are defined by the optional Qt add-on (target varlo_qt, header
// varlo/VlQtGraphics.h), which also implements those methods; an application that
// calls one of them links varlo_qt. The core library itself stays free of Qt.
#pragma once

class QPaintDevice;
class QRect;
class QWidget;

namespace varlo {
class TVlGraphic;
class TVlBitmap;
class TVlJpegImage;
class TVlIcon;
class TVlPicture;
} // namespace varlo
