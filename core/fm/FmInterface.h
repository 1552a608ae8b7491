#pragma once

#include <cstdint>

namespace tarn::fm {

// What an engine offers its host interface: timer expiry, interrupt checks and
// the mode register, which the host side forwards back to it.
class FmEngineCallbacks {
public:
    virtual ~FmEngineCallbacks() = default;
    virtual void EngineTimerExpired(uint32_t timer) = 0;
    virtual void EngineCheckInterrupts() = 0;
    virtual void EngineModeWrite(uint8_t data) = 0;
};

// The chip's host interface. The instrument never runs the chip's timers and
// never wires its interrupt line, so everything but the forwarding is inert.
class FmInterface {
public:
    virtual ~FmInterface() = default;

    virtual void ModeWrite(uint8_t data)
    {
        if (mEngine != nullptr)
            mEngine->EngineModeWrite(data);
    }
    virtual void CheckInterrupts()
    {
        if (mEngine != nullptr)
            mEngine->EngineCheckInterrupts();
    }
    virtual void SetTimer(uint32_t /*timer*/, int32_t /*durationInClocks*/) {}
    virtual void SetBusyEnd(uint32_t /*clocks*/) {}
    virtual bool IsBusy() { return false; }
    virtual void UpdateInterruptLine(bool /*asserted*/) {}
    virtual uint8_t ExternalRead(uint32_t /*type*/, uint32_t /*address*/) { return 0; }
    virtual void ExternalWrite(uint32_t /*type*/, uint32_t /*address*/, uint8_t /*data*/) {}

    // Called by the engine it serves, once, at the engine's construction.
    void AttachEngine(FmEngineCallbacks* engine) { mEngine = engine; }

private:
    FmEngineCallbacks* mEngine = nullptr;
};

} // namespace tarn::fm
