/*
 * A QML item showing frames from a host preview texture, which it finds through a registry pointer
 * stored on its QML engine. Attaching looks the texture up, subscribes a listener and takes the
 * current frame. Each frame taken bumps frameCount_ and asks for a repaint. updatePaintNode
 * uploads a texture only when uploadedFrame_ lags behind frameCount_, then places the picture by
 * fillMode_.
 */
#include "features/record/presentation/camera_preview_item.h"

#include <vantoro/preview_texture.h>

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>

namespace {

constexpr auto kRegistryProperty = "vantoroPreviewTextures";

} // namespace

void setPreviewTextureRegistry(QQmlEngine& engine, vantoro::TextureRegistry* registry) {
    // Stored as an untyped pointer in a dynamic property of the engine. The engine does not own
    // the registry.
    engine.setProperty(kRegistryProperty, QVariant::fromValue(static_cast<void*>(registry)));
}

vantoro::TextureRegistry* previewTextureRegistry(const QQmlEngine* engine) {
    // Without an engine there is no registry, so the item stays empty.
    if (!engine) {
        return nullptr;
    }
    return static_cast<vantoro::TextureRegistry*>(
        engine->property(kRegistryProperty).value<void*>());
}

CameraPreviewItem::CameraPreviewItem(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

CameraPreviewItem::~CameraPreviewItem() {
    detach();
}

void CameraPreviewItem::setTextureId(qint64 textureId) {
    if (textureId == textureId_) {
        return;
    }
    textureId_ = textureId;
    emit textureIdChanged();
    // Before completion the id is only stored. componentComplete attaches once, with whatever id
    // the bindings finally set.
    if (isComponentComplete()) {
        attach();
    }
}

void CameraPreviewItem::setFillMode(FillMode fillMode) {
    if (fillMode == fillMode_) {
        return;
    }
    fillMode_ = fillMode;
    emit fillModeChanged();
    update();
}

void CameraPreviewItem::componentComplete() {
    QQuickItem::componentComplete();
    attach();
}

void CameraPreviewItem::attach() {
    // Detaching first removes the old listener before texture_ is replaced.
    detach();
    // Id 0 means no texture.
    if (auto* registry = previewTextureRegistry(qmlEngine(this)); registry && textureId_ != 0) {
        texture_ = registry->find(textureId_);
    }
    if (texture_) {
        listenerId_ = texture_->addListener([this] { takeFrame(); });
    }
    // Runs even without a texture, and then sets frame_ to a null image, so hasFrame turns false
    // and the node goes away.
    takeFrame();
}

void CameraPreviewItem::detach() {
    if (texture_) {
        texture_->removeListener(listenerId_);
        texture_.reset();
    }
    listenerId_ = 0;
}

void CameraPreviewItem::takeFrame() {
    frame_ = texture_ ? texture_->frame() : QImage();
    // Counts every frame taken, null ones included, so each one triggers an upload.
    ++frameCount_;
    emit frameChanged();
    update();
}

QSGNode* CameraPreviewItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (frame_.isNull() || width() <= 0 || height() <= 0 || !window()) {
        // Dropping the node removes the picture. -1 forces an upload once a node is made again.
        delete node;
        uploadedFrame_ = -1;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node owns the textures it is given.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        uploadedFrame_ = -1;
    }
    // A resize or a fill-mode change reuses the texture already uploaded.
    if (uploadedFrame_ != frameCount_) {
        node->setTexture(window()->createTextureFromImage(frame_));
        uploadedFrame_ = frameCount_;
    }

    const QSizeF picture = frame_.size();
    const QRectF area = boundingRect();
    QRectF target = area;
    QRectF source(QPointF(0, 0), picture);
    if (fillMode_ != FillMode::Stretch) {
        const QSizeF fitted = picture.scaled(area.size(), fillMode_ == FillMode::PreserveAspectFit
                                                              ? Qt::KeepAspectRatio
                                                              : Qt::KeepAspectRatioByExpanding);
        if (fillMode_ == FillMode::PreserveAspectFit) {
            // The whole picture is centred in the item. 1920x1080 in 800x600 fits to 800x450,
            // which starts at y 75.
            target = QRectF(area.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
        } else {
            // Cut the picture's middle to the item's shape.
            const double scale = fitted.width() / picture.width();
            // The target stays the whole item and the source shrinks. 1920x1080 in 600x600 gives a
            // scale of 600/1080, so the shown part is 1080x1080, starting at x 420.
            const QSizeF shown = area.size() / scale;
            source = QRectF(QPointF((picture.width() - shown.width()) / 2,
                                    (picture.height() - shown.height()) / 2),
                            shown);
        }
    }
    node->setRect(target);
    node->setSourceRect(source);
    return node;
}
