#pragma once

#include <QObject>

#include <memory>

// Whether a compositing manager runs on the display's screen, followed as one starts or stops.
// Without one, a translucent window's transparent pixels show black, so windows draw opaque.
class CompositorWatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool composited READ composited NOTIFY compositedChanged)
public:
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;

    // True where the window system composites anyway (Wayland) or cannot be asked.
    bool composited() const { return m_composited; }

Q_SIGNALS:
    void compositedChanged(bool composited);

private:
    void setComposited(bool composited);

    class Native;
    std::unique_ptr<Native> m_native;
    bool m_composited = true;
};
