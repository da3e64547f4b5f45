#pragma once

// An input interface that nothing calls; the bridge creates one with the machine.
class input_mgr {
public:
    virtual ~input_mgr() = default;
    virtual void spare1() = 0;
};
