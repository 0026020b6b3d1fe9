/*
 * Tests for the Qt picture functions, run against a real TVarlo core whose log-entry callback
 * records the type, viewer, title and data bytes of each entry the session sends. One QApplication
 * is created on first use and shared by every test. Each test logs through the session and then
 * inspects Entries; ExpectOneError asserts exactly one internal error with the given title and
 * clears the list. The screenshot tests grab a real screen, so they need a display.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <string>
#include <vector>

#include "varlo/VlPackets.h"
#include "varlo/VlSessionPictures.h"

using namespace varlo;

namespace {

// argc and argv are static because QApplication keeps references to them for its whole lifetime.
// The function-local static builds the application once, on the first test fixture.
QApplication& App() {
    static int argc = 1;
    static char name[] = "varlo_qt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct Sent {
    TVlLogEntryType Type;
    TVlViewerId Viewer;
    std::string Title;
    QByteArray Data;
};

class SessionPicturesTest : public ::testing::Test {
protected:
    SessionPicturesTest() {
        App();
        // The data bytes are copied into a QByteArray, so they remain readable after the callback
        // returns.
        Core.SetOnLogEntry([this](TVarloCore&, const TVlLogEntry& e) {
            QByteArray data;
            if (e.HasData())
                data = QByteArray(reinterpret_cast<const char*>(e.Data()->Memory()),
                                  static_cast<qsizetype>(e.Data()->Bytes().size()));
            Entries.push_back({e.LogEntryType(), e.ViewerId(), e.Title(), data});
        });
        // The core must be enabled and the session added, otherwise IsOn fails and nothing is
        // recorded.
        Core.SetEnabled(true);
        Session = Core.AddSession("Main");
    }
    void ExpectOneError(const std::string& title) {
        ASSERT_EQ(Entries.size(), 1u);
        EXPECT_EQ(Entries[0].Type, ltInternalError);
        EXPECT_EQ(Entries[0].Title, title);
        Entries.clear();
    }

    TVarlo Core{"App"};
    TVlSession* Session = nullptr;
    std::vector<Sent> Entries;
};

// Left half red, right half blue.
QImage TwoColours(int width = 4, int height = 2) {
    // For the default 4 by 2 image, x 0 and 1 are red and x 2 and 3 are blue, so pixel (3, 0) must
    // come back blue.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

TEST_F(SessionPicturesTest, PicturesGoOutInTheirFileForms) {
    TVlBitmap bitmap(TwoColours());
    TVlJpegImage jpeg(TwoColours(16, 8), 75);
    TVlIcon icon(QIcon(QPixmap::fromImage(TwoColours(16, 16))));
    LogBitmap(*Session, "b", &bitmap);
    LogJpeg(*Session, "j", &jpeg);
    LogIcon(*Session, "i", &icon);
    ASSERT_EQ(Entries.size(), 3u);
    for (const Sent& e : Entries)
        EXPECT_EQ(e.Type, ltGraphic);
    EXPECT_EQ(Entries[0].Viewer, viBitmap);
    EXPECT_TRUE(Entries[0].Data.startsWith("BM"));
    EXPECT_EQ(QImage::fromData(Entries[0].Data, "BMP").pixelColor(3, 0), QColor(Qt::blue));
    EXPECT_EQ(Entries[1].Viewer, viJpeg);
    // A JPEG stream starts with the SOI marker FF D8 followed by FF.
    EXPECT_TRUE(Entries[1].Data.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(QImage::fromData(Entries[1].Data, "JPEG").size(), QSize(16, 8));
    EXPECT_EQ(Entries[2].Viewer, viIcon);
    const QByteArray& ico = Entries[2].Data;
    // A single 16 by 16 pixmap gives one available size: the header reads reserved 0, type 1,
    // count 1, byte 6 holds the width 16, and the PNG signature starts at 22 = 6 + 16.
    ASSERT_GE(ico.size(), 22);
    EXPECT_EQ(ico.left(6), QByteArray("\0\0\1\0\1\0", 6));
    EXPECT_EQ(static_cast<uint8_t>(ico[6]), 16);
    EXPECT_EQ(ico.mid(22, 4), QByteArray("\x89PNG"));
}

// Derives from TVlGraphic but is none of the three supported classes, so LogGraphic must refuse
// it. The expected name is the demangled form of a class in an anonymous namespace.
class PngGraphic : public TVlGraphic {
public:
    void SaveToStream(TVlStream&) const override {}
};

TEST_F(SessionPicturesTest, GraphicsDispatchOnTheirClassAndRefuseOthers) {
    TVlJpegImage jpeg(TwoColours());
    LogGraphic(*Session, "g", &jpeg);
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(Entries[0].Viewer, viJpeg);
    Entries.clear();
    PngGraphic png;
    LogGraphic(*Session, "g", &png);
    ExpectOneError("LogGraphic: Class \"(anonymous namespace)::PngGraphic\" is not supported");
    TVlPicture empty;
    LogPicture(*Session, "p", &empty);
    // An empty TVlPicture hands null to LogGraphic, so the error carries LogGraphic's name.
    ExpectOneError("LogGraphic: AGraphic argument is not assigned");
}

TEST_F(SessionPicturesTest, MissingObjectsAndFailedSavesAreInternalErrors) {
    LogBitmap(*Session, "b", nullptr);
    ExpectOneError("LogBitmap: ABitmap argument is not assigned");
    LogJpeg(*Session, "j", nullptr);
    ExpectOneError("LogJpeg: AJpeg argument is not assigned");
    LogIcon(*Session, "i", nullptr);
    ExpectOneError("LogIcon: AIcon argument is not assigned");
    LogPicture(*Session, "p", nullptr);
    ExpectOneError("LogPicture: APicture argument is not assigned");
    LogCanvas(*Session, "c", nullptr, QRect(0, 0, 1, 1));
    ExpectOneError("LogCanvas: ACanvas argument is not assigned");
    TVlBitmap empty;
    LogBitmap(*Session, "b", &empty);
    // A default TVlBitmap holds a null QImage. Encoded throws, and PictureOf prefixes the message
    // with the method name.
    ExpectOneError("LogBitmap: The image cannot be saved as BMP");
}

TEST_F(SessionPicturesTest, PictureFilesLoadByTheirExtension) {
    QTemporaryDir dir;
    const std::string bmp = dir.filePath("a.BMP").toStdString();
    ASSERT_TRUE(TwoColours().save(QString::fromStdString(bmp), "BMP"));
    LogPictureFile(*Session, bmp);
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(Entries[0].Title, bmp);
    EXPECT_EQ(Entries[0].Viewer, viBitmap);
    Entries.clear();
    // Neither a.png nor none.jpg exists. The first fails on its extension before existence is
    // checked; the second fails as not found, and only the message prefix is compared.
    LogPictureFile(*Session, "t", dir.filePath("a.png").toStdString());
    ExpectOneError("LogPictureFile: Unknown picture file extension \".png\"");
    LogPictureFile(*Session, "t", dir.filePath("none.jpg").toStdString());
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(Entries[0].Title.rfind("LogPictureFile: File \"", 0), 0u);
}

TEST_F(SessionPicturesTest, AReversedCanvasRectangleIsMirrored) {
    QImage canvas = TwoColours(4, 2);
    LogCanvas(*Session, "c", &canvas, QRect(QPoint(0, 0), QSize(4, 2)));
    // The rectangle starts at x 4 with width -4, so it covers the same pixels reversed. Red then
    // sits at the right, and blue at (0, 0).
    LogCanvas(*Session, "c", &canvas, QRect(4, 0, -4, 2));
    ASSERT_EQ(Entries.size(), 2u);
    QImage plain = QImage::fromData(Entries[0].Data, "BMP");
    QImage mirrored = QImage::fromData(Entries[1].Data, "BMP");
    ASSERT_EQ(mirrored.size(), QSize(4, 2));
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(mirrored.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(mirrored.pixelColor(3, 1), QColor(Qt::red));
}

// The child has a parent, so it is not a window. After SetActive(false) even a null bitmap records
// nothing, which shows the gate is checked before the argument.
TEST_F(SessionPicturesTest, ScreenshotsNeedATopLevelWindowAndAnOpenGate) {
    QWidget window;
    QWidget child(&window);
    LogScreenshot(*Session, "s", &child, false);
    ExpectOneError("LogScreenshot: Window handle is not a window");
    LogScreenshot(*Session, "s", nullptr, true);
    ExpectOneError("LogScreenshot: Window handle is not a window");
    Session->SetActive(false);
    LogScreenshot(*Session, "s", &window, true);
    LogScreenshot(*Session, "s", false);
    LogBitmap(*Session, "b", nullptr);
    EXPECT_TRUE(Entries.empty());
}

TEST_F(SessionPicturesTest, AScreenshotIsSentAsJpegOrBitmap) {
    LogScreenshot(*Session, "s", true);
    // The explicit lvError level must also pass the gate. The two entries show that the asJpeg
    // flag alone chooses the viewer.
    LogScreenshot(*Session, lvError, "s", false);
    ASSERT_EQ(Entries.size(), 2u);
    EXPECT_EQ(Entries[0].Title, "s");
    EXPECT_EQ(Entries[0].Viewer, viJpeg);
    EXPECT_EQ(Entries[1].Viewer, viBitmap);
}

} // namespace
