/*
 * Shows picture log entries: the viewer ID picks a picture kind, the entry's bytes are decoded
 * with that kind's reader, and the image sits in a scroll area with Save and Copy actions.
 * LoadLogEntry drives the flow. It unloads the previous picture and decodes the new one. It then
 * shows the image, an error label or a no-image label, and enables both actions only after a
 * decode succeeds. ShowStatus reads the same state to report the picture size.
 */
#include "ui/GraphicViewerUnit.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "console/LogEntryUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("GraphicViewer");

namespace ui {

// Maps IDs 400 to 404 onto the table rows in order, e.g. 402 gives the ico kind; any other ID
// gives null. Both bounds are tested because the unsigned subtraction would wrap below 400.
const TPictureKind* PictureKindForViewerId(uint32_t viewerId) {
    VL_METHOD();
    static const TPictureKind kinds[] = {
        {"bmp", "Bitmaps (*.bmp)|*.bmp", ".bmp"},
        {"jpeg", "JPEG Image File (*.jpg,*.jpeg)|*.jpg;*.jpeg", ".jpg"},
        {"ico", "Icons (*.ico)|*.ico", ".ico"},
        {"", "Enhanced Metafiles (*.emf,*.wmf)|*.emf;*.wmf", ".emf"},
        {"png", "Portable Network Graphics (*.png)|*.png", ".png"},
    };
    if (viewerId < 400 || viewerId > 404)
        return nullptr;
    return &kinds[viewerId - 400];
}

// Decodes with the named format only, since content sniffing and auto-detection are off. A null or
// empty format or no bytes fails at once, and image is reset first so it never keeps an earlier
// picture after an early failure.
bool DecodePicture(const QByteArray& bytes, const char* format, QImage& image) {
    VL_METHOD();
    image = QImage();
    if (!format || !*format || bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    // The header's size is checked before any pixels are read; when the header gives no valid
    // size, the checks below still apply.
    if (size.isValid() && int64_t(size.width()) * size.height() > kMaxPicturePixels)
        return false;
    // 100 megapixels of 32 bits: a header that lies about its size stops here too.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    // The pixel count is checked again on the decoded image; when only this check fails, image
    // still holds the picture while false is returned.
    return reader.read(&image) && !image.isNull() &&
           int64_t(image.width()) * image.height() <= kMaxPicturePixels;
}

TGraphicViewer::TGraphicViewer(QWidget* parent) : TViewerFrame(parent) {
    VL_METHOD();
    AddAction(QStringLiteral("acSave"), QStringLiteral("Save"), QStringLiteral("Save|Save graphic to a file"),
              [this] { SaveBytes(QStringLiteral("Save Graphic File"), FSaveFilter, FSaveExtension, FOriginalData); });
    QAction* copy = AddAction(QStringLiteral("acCopy"), QStringLiteral("Copy"),
                              QStringLiteral("Copy|Copy graphic to clipboard"), [this] { CopyToClipboard(); });
    PopupMenu()->addAction(copy);
    FScrollBox = new QScrollArea(this);
    FScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    FScrollBox->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the label keeps the image's own size and the area scrolls instead of
    // stretching it.
    FScrollBox->setWidgetResizable(false);
    FScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FImage = new QLabel;
    FImage->setObjectName(QStringLiteral("Image"));
    FScrollBox->setWidget(FImage);
    // Both labels are children of the viewport and lie over the image at the top left; each stays
    // hidden until LoadLogEntry picks it.
    FNoImageLabel = new QLabel(QStringLiteral("No image available"), FScrollBox->viewport());
    FNoImageLabel->setObjectName(QStringLiteral("NoImageLabel"));
    FErrorLabel = new QLabel(QStringLiteral("Could not load image"), FScrollBox->viewport());
    FErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    for (QLabel* label : {FNoImageLabel, FErrorLabel}) {
        label->move(8, 8);
        label->adjustSize();
        label->hide();
    }
    SetContent(FScrollBox);
}

void TGraphicViewer::Init() {
    VL_METHOD();
    // The same ID range that PictureKindForViewerId accepts.
    FViewerIdStart = 400;
    FViewerIdEnd = 404;
    Action(QStringLiteral("acSave"))->setEnabled(false);
    Action(QStringLiteral("acCopy"))->setEnabled(false);
    ShowStatus();
    FollowAppearance();
}

void TGraphicViewer::ApplyAppearance() {
    VL_METHOD();
    QPalette pal = FScrollBox->palette();
    if (const TSharedDataModule* shared = SharedDataModule()) {
        pal.setColor(QPalette::Window, inhouse::ToQColor(shared->Appearance().ContentBackgroundColor()));
        pal.setColor(QPalette::WindowText, inhouse::ToQColor(shared->Appearance().FontColor()));
    } else {
        // Without the shared module the viewport takes the palette's Base colour.
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    }
    FScrollBox->viewport()->setPalette(pal);
    FScrollBox->viewport()->setAutoFillBackground(true);
    FNoImageLabel->setPalette(pal);
    FErrorLabel->setPalette(pal);
}

bool TGraphicViewer::ShowsError() const {
    VL_METHOD();
    return !FErrorLabel->isHidden();
}

bool TGraphicViewer::ShowsNoImage() const {
    VL_METHOD();
    return !FNoImageLabel->isHidden();
}

void TGraphicViewer::ShowStatus() {
    VL_METHOD();
    // The error test comes first because a picture that failed the final size check can still be
    // held in FPicture.
    if (ShowsError() || FPicture.isNull())
        SetStatus(QString());
    else
        SetStatus(QStringLiteral("Size: %1 x %2").arg(FPicture.width()).arg(FPicture.height()));
}

void TGraphicViewer::LoadLogEntry(console::TLogEntry& entry) {
    VL_METHOD();
    UnloadLogEntry();
    const TPictureKind* kind = PictureKindForViewerId(entry.ViewerId());
    Action(QStringLiteral("acSave"))->setEnabled(false);
    Action(QStringLiteral("acCopy"))->setEnabled(false);
    // An unknown ID or no data shows the no-image label; a known kind whose bytes won't decode
    // shows the error label and drops the bytes, so Save has nothing.
    if (kind && entry.DataSize() > 0) {
        // The kind's filter gets an all-files choice appended, with parts split by "|" as in the
        // kind table.
        FSaveFilter = QString::fromLatin1(kind->Filter) + QStringLiteral("|All Files (*.*)|*.*");
        FSaveExtension = QString::fromLatin1(kind->DefaultExtension);
        FOriginalData = EntryData(entry);
        if (DecodePicture(FOriginalData, kind->Format, FPicture)) {
            FImage->setPixmap(QPixmap::fromImage(FPicture));
            FImage->adjustSize();
            FImage->show();
            Action(QStringLiteral("acSave"))->setEnabled(true);
            Action(QStringLiteral("acCopy"))->setEnabled(true);
            FErrorLabel->hide();
            FNoImageLabel->hide();
        } else {
            FOriginalData.clear();
            FErrorLabel->show();
            FNoImageLabel->hide();
        }
    } else {
        FNoImageLabel->show();
        FErrorLabel->hide();
    }
    ShowStatus();
}

void TGraphicViewer::UnloadLogEntry() {
    VL_METHOD();
    FPicture = QImage();
    FOriginalData.clear();
    FImage->clear();
    // Shrinks the label to nothing so the scroll area loses the old picture's scroll range.
    FImage->resize(0, 0);
    ShowStatus();
}

void TGraphicViewer::CopyToClipboard() {
    VL_METHOD();
    // Both checks are needed: after a failed final size check the action is off even though
    // FPicture holds an image.
    if (Action(QStringLiteral("acCopy"))->isEnabled() && !FPicture.isNull())
        QApplication::clipboard()->setImage(FPicture);
}

} // namespace ui
