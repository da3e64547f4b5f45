/*
 * Input manager that only overrides spare1, with an empty body.
 */
#pragma once
#include "core/input_mgr.h"

class wince_input_mgr : public input_mgr {
public:
    void spare1() override {}
};
