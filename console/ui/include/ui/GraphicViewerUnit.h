// The graphic viewer (viewer ids 400 to 404): the data block decoded as the picture kind the
// id names (never sniffed from the bytes), shown at its size in a scroll box; saved as the
// bytes received.
//
// Contract: a picture over 100 megapixels, by its header, is refused without being decoded
// ("Could not load image"); so are metafiles, which this platform does not draw.
#pragma once

#include "ui/ViewerFrameUnit.h"

#include <QImage>

class QLabel;
class QScrollArea;

namespace ui {

inline constexpr int64_t kMaxPicturePixels = 100'000'000;

struct TPictureKind {
    const char* Format; // QImageReader's, empty for none
    const char* Filter;
    const char* DefaultExtension;
};
// The kind of ids 400 to 404; null for others.
const TPictureKind* PictureKindForViewerId(uint32_t viewerId);
// The picture of the bytes read as format; false (nothing decoded) when the bytes are not
// such a picture or claim more than kMaxPicturePixels.
bool DecodePicture(const QByteArray& bytes, const char* format, QImage& image);

class TGraphicViewer final : public TViewerFrame {
    Q_OBJECT
public:
    explicit TGraphicViewer(QWidget* parent = nullptr);
    void Init() override;
    void LoadLogEntry(console::TLogEntry& entry) override;
    void UnloadLogEntry() override;
    void CopyToClipboard() override;

    const QImage& Picture() const { return FPicture; }
    bool ShowsError() const;
    bool ShowsNoImage() const;
    const QString& SaveFilter() const { return FSaveFilter; }
    const QString& SaveExtension() const { return FSaveExtension; }

private:
    void ApplyAppearance() override;
    void ShowStatus();

    QScrollArea* FScrollBox;
    QLabel* FImage;
    QLabel* FNoImageLabel;
    QLabel* FErrorLabel;
    QImage FPicture;
    QByteArray FOriginalData;
    QString FSaveFilter;
    QString FSaveExtension;
};

} // namespace ui
