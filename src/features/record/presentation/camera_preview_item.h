#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;

namespace vantoro {
class PreviewTexture;
class TextureRegistry;
} // namespace vantoro

// Makes the host's preview textures known to the screens of `engine`.
void setPreviewTextureRegistry(QQmlEngine& engine, vantoro::TextureRegistry* registry);
vantoro::TextureRegistry* previewTextureRegistry(const QQmlEngine* engine);

// Shows the live pictures of a preview texture of the host (the open camera), by its number.
// Each new picture is handed to the scene graph as it comes; nothing else runs per picture.
class CameraPreviewItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 textureId READ textureId WRITE setTextureId NOTIFY textureIdChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY frameChanged)
    Q_PROPERTY(qint64 frameCount READ frameCount NOTIFY frameChanged)
public:
    enum class FillMode { PreserveAspectFit, PreserveAspectCrop, Stretch };
    Q_ENUM(FillMode)

    explicit CameraPreviewItem(QQuickItem* parent = nullptr);
    ~CameraPreviewItem() override;

    qint64 textureId() const { return textureId_; }
    void setTextureId(qint64 textureId);
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode fillMode);
    bool hasFrame() const { return !frame_.isNull(); }
    QSize sourceSize() const { return frame_.size(); }
    qint64 frameCount() const { return frameCount_; }

signals:
    void textureIdChanged();
    void fillModeChanged();
    void frameChanged();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void attach();
    void detach();
    void takeFrame();

    qint64 textureId_ = 0;
    FillMode fillMode_ = FillMode::PreserveAspectFit;
    std::shared_ptr<vantoro::PreviewTexture> texture_;
    int listenerId_ = 0;
    QImage frame_;
    qint64 frameCount_ = 0;
    // Which picture the scene graph holds.
    qint64 uploadedFrame_ = -1;
};
