// The modal please-wait overlay: a translucent black layer, "Please Wait..." and five bobbing
// dots, shown around a multi-frame operation. One overlay exists; it hides itself when the
// operation ends or when its time limit (unscaled time) passes. The limit never stops the
// operation: the caller keeps waiting until the operation has ended.
#pragma once

#include <memory>

#include "engine/core/behaviour.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class RectTransform;
}

namespace Tarvo::Core::UI {

class AsyncOperationUI final : public engine::Behaviour, public engine::IEnumerator {
    ENGINE_COMPONENT("AsyncOperationUI")
public:
    // What the caller yields. It owns the operation: while the overlay shows this operation
    // the operation is stepped through the overlay, and directly once the overlay is gone
    // (destroyed after a time-out) or shows another operation.
    class Wait final : public engine::IEnumerator {
    public:
        Wait(Wait&&) noexcept = default;
        Wait& operator=(Wait&&) noexcept = default;
        ~Wait() override;

        bool MoveNext() override;
        engine::Yield Current() const override;
        void Reset() override;
        const engine::Object* Owner() const override { return operation_ ? operation_->Owner() : nullptr; }

        // The overlay object; none once it has been destroyed.
        AsyncOperationUI* overlay() const { return overlay_.Get(); }

    private:
        friend class AsyncOperationUI;
        Wait(std::shared_ptr<engine::IEnumerator> operation, AsyncOperationUI* overlay);
        // The overlay while it still wraps this operation.
        AsyncOperationUI* Stepper() const;

        std::shared_ptr<engine::IEnumerator> operation_;
        engine::Ref<AsyncOperationUI> overlay_;
    };

    // Shows the overlay around `operation` for at most `timeLimit` seconds of unscaled time.
    // The overlay is built under `parent` the first time; an existing one stays where it is
    // and is re-targeted to this operation.
    static Wait Show(engine::Routine operation, engine::GameObject* parent, float timeLimit);
    static Wait Show(std::unique_ptr<engine::IEnumerator> operation, engine::GameObject* parent, float timeLimit);

    // When true (the default) a dismissed overlay is hidden and kept; otherwise destroyed.
    static bool cacheUI();
    static void SetCacheUI(bool cache);
    // The one overlay, or none.
    static AsyncOperationUI* ui();

    void Dismiss();

    // The step interface, delegated to the wrapped operation; its end also ends the overlay.
    bool MoveNext() override;
    engine::Yield Current() const override;
    void Reset() override;

protected:
    void Update() override;

private:
    static AsyncOperationUI* ConstructUI(engine::GameObject* parent);
    engine::RectTransform* GetDot(int index);
    engine::Routine DotsAnimation();

    std::shared_ptr<engine::IEnumerator> _operation;
    float _timeLimit = 0;
    float _timeCount = 0;
};

}  // namespace Tarvo::Core::UI
