// Picture objects for TVlSession's picture methods, over Qt images: a bitmap (saved as
// BMP), a JPEG image with its own quality (encoded with libjpeg), an icon (saved as an
// ICO file of PNG images) and a picture container that loads any of them from a file
// by its extension. A class derived from TVlGraphic that is none of the three is
// refused by LogGraphic with its demangled class name.
//
// SaveToStream writes the file form or throws EVarloError.
#pragma once

#include <QIcon>
#include <QImage>
#include <memory>
#include <string>

#include "varlo/VlObjects.h"
#include "varlo/VlStreams.h"

namespace varlo {

class TVlGraphic {
public:
    virtual ~TVlGraphic() = default;
    virtual void SaveToStream(TVlStream& stream) const = 0;
    std::string ClassName() const { return VlClassName(typeid(*this)); }
};

class TVlBitmap : public TVlGraphic {
public:
    TVlBitmap() = default;
    explicit TVlBitmap(QImage image) : FImage(std::move(image)) {}
    const QImage& Image() const noexcept { return FImage; }
    void SetImage(QImage image) { FImage = std::move(image); }
    void SaveToStream(TVlStream& stream) const override;

private:
    QImage FImage;
};

class TVlJpegImage : public TVlGraphic {
public:
    TVlJpegImage() = default;
    explicit TVlJpegImage(QImage image, int quality = 90) : FImage(std::move(image)), FQuality(quality) {}
    const QImage& Image() const noexcept { return FImage; }
    void SetImage(QImage image) { FImage = std::move(image); }
    int Quality() const noexcept { return FQuality; }
    void SetQuality(int value) noexcept { FQuality = value; }
    void SaveToStream(TVlStream& stream) const override;

private:
    QImage FImage;
    int FQuality = 90; // 1 to 100
};

class TVlIcon : public TVlGraphic {
public:
    TVlIcon() = default;
    explicit TVlIcon(QIcon icon) : FIcon(std::move(icon)) {}
    const QIcon& Icon() const noexcept { return FIcon; }
    void SetIcon(QIcon icon) { FIcon = std::move(icon); }
    // One PNG image per size the icon offers (up to 256 pixels).
    void SaveToStream(TVlStream& stream) const override;

private:
    QIcon FIcon;
};

class TVlPicture {
public:
    const TVlGraphic* Graphic() const noexcept { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TVlGraphic> graphic) { FGraphic = std::move(graphic); }
    // .bmp, .jpg/.jpeg or .ico (any case); other extensions and unreadable files throw.
    void LoadFromFile(const std::string& fileName);

private:
    std::unique_ptr<TVlGraphic> FGraphic;
};

} // namespace varlo
