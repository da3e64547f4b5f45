#pragma once
// COM role: nothing needs initialising here; the calls are counted.

namespace plat {

bool com_initialize(bool multithreaded);
void com_uninitialize();
int com_init_depth();  // initialisations not yet undone

}  // namespace plat
