/*
 * Encodes the Qt-backed picture objects into their file forms and loads them back from files.
 * Bitmaps and icon frames are written by Qt's own image writers into an in-memory buffer. JPEG
 * goes through libjpeg directly so the object's quality setting applies; libjpeg's error exit
 * becomes a long jump back into EncodeJpeg. An icon is written as an ICO directory followed by
 * PNG-encoded images. LoadFromFile chooses the graphic class from the lower-cased extension and,
 * only on success, replaces the graphic the picture held.
 */
#include "varlo/VlQtGraphics.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "varlo/VlTypes.h"

namespace varlo {

namespace {

// Writes the image in the named Qt format into a byte array through a QBuffer. A null image, or a
// save Qt refuses, throws instead of returning empty bytes, so no empty picture is ever sent; a
// default TVlBitmap therefore fails with "The image cannot be saved as BMP".
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format))
        throw EVarloError(std::string("The image cannot be saved as ") + format);
    return bytes;
}

void Write(TVlStream& stream, const QByteArray& bytes) {
    stream.WriteBuffer(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// libjpeg reports errors by calling error_exit, which must not return.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// Installed as error_exit. The cast works because Manager is the first member of TVlJpegError, so
// info->err points at the whole struct. The formatted message is kept for the caller, and the jump
// returns to the setjmp in EncodeJpeg instead of returning to libjpeg.
void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Kept apart from any C++ object with a destructor, so the long jump skips none.
bool EncodeJpeg(const QImage& rgb, int quality, unsigned char** out, unsigned long* size, TJpegError& error) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JpegErrorExit;
    // setjmp returns nonzero only when JpegErrorExit jumps back here. The compress struct is
    // destroyed so its internal allocations are released; any output buffer already handed out
    // through out is freed by the caller.
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output buffer itself and stores its address and length through out and
    // size; the caller owns that buffer afterwards.
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    // Three components in RGB match Format_RGB888, one byte each of R, G and B per pixel, so every
    // Qt scanline can be handed to libjpeg as it stands.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The const_cast only satisfies libjpeg's non-const row type; the rows are read, not
        // written.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

void TVlBitmap::SaveToStream(TVlStream& stream) const {
    Write(stream, Encoded(FImage, "BMP"));
}

void TVlJpegImage::SaveToStream(TVlStream& stream) const {
    if (FImage.isNull())
        throw EVarloError("The image is empty");
    // The conversion gives the three-byte layout EncodeJpeg declares. The clamp keeps quality
    // within 1 to 100 whatever SetQuality stored, so 0 becomes 1 and 150 becomes 100.
    const QImage rgb = FImage.convertToFormat(QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    TJpegError error{};
    const bool ok = EncodeJpeg(rgb, std::clamp(FQuality, 1, 100), &out, &size, error);
    // The buffer libjpeg allocated is freed on both the throwing and the normal path.
    std::unique_ptr<unsigned char, void (*)(void*)> owner(out, std::free);
    if (!ok)
        throw EVarloError(std::string("JPEG encoding failed: ") + error.Message);
    stream.WriteBuffer(out, size);
}

void TVlIcon::SaveToStream(TVlStream& stream) const {
    if (FIcon.isNull())
        throw EVarloError("The icon is empty");
    // An ICO entry holds width and height in one byte each, so larger sizes are dropped. An icon
    // that lists no usable size is rendered at 32 by 32.
    QList<QSize> sizes;
    for (const QSize& size : FIcon.availableSizes())
        if (size.width() <= 256 && size.height() <= 256)
            sizes.append(size);
    if (sizes.isEmpty())
        sizes.append(QSize(32, 32));
    std::vector<QByteArray> images;
    for (const QSize& size : sizes)
        images.push_back(Encoded(FIcon.pixmap(size).toImage(), "PNG"));
    // The directory: a 6-byte header and a 16-byte entry per image; the images follow.
    std::vector<uint8_t> head(6 + 16 * images.size());
    // Header fields: reserved zero, type 1 for an icon, then the number of images.
    PutU16(&head[0], 0);
    PutU16(&head[2], 1);
    PutU16(&head[4], static_cast<uint16_t>(images.size()));
    // Image data starts right after the directory. With two images the first starts at 6 + 32 =
    // 38, and the second at 38 plus the first image's length.
    uint32_t offset = static_cast<uint32_t>(head.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Each PNG is decoded again so the entry records the size the pixmap actually came out at,
        // which can differ from the size requested.
        QImage image = QImage::fromData(images[i]);
        uint8_t* entry = &head[6 + 16 * i];
        // A dimension of 256 is stored as 0. Bytes 2 and 3 (colour count and reserved) stay zero
        // from the vector's initialisation.
        entry[0] = static_cast<uint8_t>(image.width() >= 256 ? 0 : image.width());
        entry[1] = static_cast<uint8_t>(image.height() >= 256 ? 0 : image.height());
        // One colour plane, 32 bits per pixel, the PNG's length, and its offset from the start of
        // the file.
        PutU16(entry + 4, 1);
        PutU16(entry + 6, 32);
        PutU32(entry + 8, static_cast<uint32_t>(images[i].size()));
        PutU32(entry + 12, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    stream.WriteBuffer(head.data(), head.size());
    for (const QByteArray& image : images)
        Write(stream, image);
}

// The extension is checked before existence, so a missing ".png" file still reports the extension.
// Lower-casing lets "a.BMP" load as a bitmap.
void TVlPicture::LoadFromFile(const std::string& fileName) {
    const QString name = QString::fromStdString(fileName);
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension != "bmp" && extension != "jpg" && extension != "jpeg" && extension != "ico")
        throw EVarloError("Unknown picture file extension \"." + extension.toStdString() + "\"");
    if (!QFileInfo::exists(name))
        throw EVarloError("File \"" + fileName + "\" not found");
    if (extension == "ico") {
        // Constructing a QIcon does not fail on a bad file, so an empty list of sizes is what
        // marks the file unreadable.
        QIcon icon(name);
        if (icon.availableSizes().isEmpty())
            throw EVarloError("File \"" + fileName + "\" is not a readable icon");
        FGraphic = std::make_unique<TVlIcon>(icon);
        return;
    }
    // The reader is given the format the extension names, so a file is read only as that format.
    QImageReader reader(name, extension == "bmp" ? "BMP" : "JPEG");
    QImage image = reader.read();
    if (image.isNull())
        throw EVarloError("File \"" + fileName + "\": " + reader.errorString().toStdString());
    if (extension == "bmp")
        FGraphic = std::make_unique<TVlBitmap>(std::move(image));
    else
        FGraphic = std::make_unique<TVlJpegImage>(std::move(image));
}

} // namespace varlo
