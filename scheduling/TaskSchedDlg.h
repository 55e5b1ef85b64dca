// The scheduled-task wizard's unit; for now the text shown when the Task
// Scheduler could not be reached.
#pragma once
#include "platform/rtl/Win.h"
#include <string>

// The message for a failed ConnectTaskScheduler: Windows XP's own text for
// 0xA0001322, else the connecting error with the system's text of Code.
std::wstring TaskSchedulerErrorText(HRESULT Code);
