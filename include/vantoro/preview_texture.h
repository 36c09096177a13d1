#pragma once

// Live pictures that the program draws and the application library shows (the open camera's
// preview), named by a number that crosses the camera channel. Both sides use them on the main
// thread only.

#include <QHash>
#include <QImage>

#include <functional>
#include <map>
#include <memory>

namespace vantoro {

class PreviewTexture {
public:
    using Listener = std::function<void()>;

    // The latest picture; null before the first one and after the stream ended.
    const QImage& frame() const { return frame_; }
    quint64 frameCount() const { return frameCount_; }

    void setFrame(QImage frame) {
        frame_ = std::move(frame);
        ++frameCount_;
        notify();
    }
    // The stream ended: viewers drop the last picture.
    void clear() {
        frame_ = QImage();
        notify();
    }

    // Called after every change; gives the number to remove it with.
    int addListener(Listener listener) {
        const int id = nextListenerId_++;
        listeners_.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(int id) { listeners_.erase(id); }

private:
    void notify() {
        // A listener may remove itself or others while it runs.
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) {
            if (listeners_.count(id) != 0) {
                listener();
            }
        }
    }

    QImage frame_;
    quint64 frameCount_ = 0;
    std::map<int, Listener> listeners_;
    int nextListenerId_ = 1;
};

class TextureRegistry {
public:
    qint64 add(std::shared_ptr<PreviewTexture> texture) {
        const qint64 id = nextId_++;
        textures_.insert(id, std::move(texture));
        return id;
    }
    void remove(qint64 id) { textures_.remove(id); }
    // Null when no texture has that number (any more).
    std::shared_ptr<PreviewTexture> find(qint64 id) const { return textures_.value(id); }

private:
    QHash<qint64, std::shared_ptr<PreviewTexture>> textures_;
    qint64 nextId_ = 1;
};

} // namespace vantoro
