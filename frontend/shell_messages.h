#pragma once
// The phone's shell: records written into its two message queues, the four
// window messages it broadcasts, and its task-bar window.
#include <cstdint>

#include "platform/messages.h"

// Records {1 register / 2 unregister, window, value} into the shell-notify
// queue, under a lock. The write's result (0 when the queue cannot be opened).
int sendShellNotify(plat::window_handle window, uint32_t value, bool registerFlag);
// Nothing for a null window; true when the record was written.
bool registerShellNotify(plat::window_handle window, uint32_t value);
bool unregisterShellNotify(plat::window_handle window, uint32_t value);

// Records {command, window, argument} into the apps-ask queue; command 0
// sends nothing. The write's result (0 when the queue cannot be opened).
int sendAppsAskShell(uint32_t command, plat::window_handle window, uint32_t argument);
// Commands 1 and 2 carry argument 0. Nothing for a null window; true when written.
bool appsAskShellCmd1(plat::window_handle window);
bool appsAskShellCmd2(plat::window_handle window);
bool appsAskShellCmd3(plat::window_handle window, uint32_t argument);
bool appsAskShellCmd4(plat::window_handle window, uint32_t argument);

// Registered on the first call and kept.
uint32_t getLockPhoneEnterMessage();
uint32_t getLockPhoneLeaveMessage();
// Registered on every call (the same name gives the same id).
uint32_t getCallMessage();
uint32_t getSmsMessage();

void hideTaskBar();
void showTaskBar();

// Tests: forget the queue handles, message ids and task-bar handles.
void resetShellMessages();
